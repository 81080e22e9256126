#include "core/Defaults.h"
#include "pages/LoginPage.h"

#include "db/Connection.h"
#include "db/ConnectionString.h"
#include "db/Errors.h"
#include "db/Operations.h"
#include "pages/TablePage.h"
#include "pages/Wizard.h"
#include "shell/Blocking.h"
#include "report/ErrorReport.h"
#include "report/FailureReporter.h"
#include "core/Failure.h"
#include "report/Handler.h"
#include "ui/DisabledButtons.h"
#include "ui/EnterPresses.h"
#include "ui/Icon.h"
#include "ui/LookAndFeel.h"
#include "ui/Splash.h"
#include "ui/WindowPointer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <optional>

namespace pages {
namespace {

// The failures of a connection attempt: counted by its handler, never shown.
class Unreported : public report::FailureReporter {
public:
    void report(const QString&, const QString&, int) override {}
};

// The listing's result, which a failed listing never made.
const QStringList& needListing(const std::optional<QStringList>& names) {
    if (!names) throw core::Failure(db::kErrNotOpen, QStringLiteral("Object required"));
    return *names;
}

}  // namespace

QString HelpText() {
    return QStringLiteral("If you cannot establish connection to your database with this program, please go to: ") +
           QStringLiteral("\r\r") +
           QStringLiteral("the download page of your database server's graphical client tools.") +
           QStringLiteral("\r\r") +
           QStringLiteral("Download and install the MySQL GUI Tools. Use the MySQL Query Browser. Try to connect to ") +
           QStringLiteral("the same database (with the same login information you are using here). This will determine if ") +
           QStringLiteral("the login you are using is correct.") + QStringLiteral("\r\r") +
           QStringLiteral(" Finally, make sure your host allows a direct connection to your MySQL database -- not a web "
                          "based connection, for example.");
}

LoginPage::LoginPage(Wizard& wizard) : wizard_(wizard) {
    wizard_.watchClose(form_);
    // Restored from the settings in the order the boxes are read at start-up.
    wireBox(form_.Text1, platform::keys::Server, &state::WizardState::Server);
    wireBox(form_.Text2, platform::keys::User, &state::WizardState::User);
    wireBox(form_.Text3, platform::keys::Password, &state::WizardState::Password);
    wireBox(form_.Text4, platform::keys::Database, &state::WizardState::Database);
    wireBox(form_.Text5, platform::keys::Port, &state::WizardState::Port);
    connect(form_.PushButton2, &QPushButton::clicked, this, &LoginPage::PushButton2_Click);
    connect(form_.PushButton3, &QPushButton::clicked, this, &LoginPage::PushButton3_Click);
    connect(form_.PushButton5, &QPushButton::clicked, this, &LoginPage::PushButton5_Click);
    ui::EnterPresses::install(form_, *form_.PushButton3);
}

void LoginPage::wireBox(QLineEdit* box, const char* key, QString state::WizardState::*field) {
    // Every change is written at once, whatever caused it; the box is the
    // field's value from then on.
    connect(box, &QLineEdit::textChanged, this, [this, key, field](const QString& text) {
        wizard_.settings().write(QLatin1String(key), text);
        wizard_.state().*field = text;
    });
    box->installEventFilter(this);
}

bool LoginPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // Queued, so a click that gave the focus does not undo the selection.
        if (auto* box = qobject_cast<QLineEdit*>(watched))
            QMetaObject::invokeMethod(box, &QLineEdit::selectAll, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void LoginPage::Form_Load() {
    const WizardServices& services = wizard_.services();
    ui::ApplySkin(form_, services.programFolder);
    ui::CenterForm(form_);
    form_.setWindowTitle(QLatin1String(report::kProgramTitle));
    form_.setWindowIcon(ui::ProgramIcon());
    OpenHomePageByChance();
    {
        ui::Splash splash(wizard_.settings(), services.programFolder, services.clock);
        splash.SplashShow();
    }
    ui::LoadHandCursor(form_.pointer(), services.programFolder);

    platform::Settings& settings = wizard_.settings();
    form_.Text1->setText(settings.read(QLatin1String(platform::keys::Server), QLatin1String(core::defaults::Server)));
    form_.Text2->setText(settings.read(QLatin1String(platform::keys::User), QString()));
    form_.Text3->setText(settings.read(QLatin1String(platform::keys::Password), QString()));
    form_.Text4->setText(settings.read(QLatin1String(platform::keys::Database), QString()));
    form_.Text5->setText(settings.read(QLatin1String(platform::keys::Port), QLatin1String(core::defaults::Port)));

    // The port is not part of this test: an empty port does not stop it.
    if (form_.Text1->text().isEmpty() || form_.Text2->text().isEmpty() || form_.Text3->text().isEmpty() ||
        form_.Text4->text().isEmpty())
        return;
    // The page is on screen, busy, while the test runs; a server that does
    // not answer then keeps no one waiting in front of nothing.
    form_.show();
    form_.pointer().setPointer(ui::Pointer::Busy);
    const state::WizardState state = wizard_.state();
    bool reached = false;
    {
        ui::DisabledButtons held(form_);
        reached = shell::runBlocking([&] { return db::CanConnect(state); });
    }
    form_.pointer().setPointer(ui::Pointer::Default);
    if (reached) PushButton3_Click();
}

void LoginPage::PushButton2_Click() {
    report::Handler h(wizard_.services().boxes, report::handlerLocation(QStringLiteral("Form1"), QStringLiteral("PushButton2_Click")));
    QString text;
    h.step(100, [&] { text = HelpText(); });
    h.step(114, [&] { wizard_.services().boxes.plain(QLatin1String(report::kProgramTitle), text); });
}

void LoginPage::PushButton5_Click() {
    shell::OneAtATime guard(testBusy_);
    if (!guard) return;
    ui::DisabledButtons held(form_);
    const QString location = report::handlerLocation(QStringLiteral("Form1"), QStringLiteral("PushButton5_Click"));
    report::MessageBoxes& boxes = wizard_.services().boxes;
    const QString title = QLatin1String(report::kProgramTitle);
    report::Handler h(boxes, location);
    std::unique_ptr<db::Connection> connection;
    h.step(100, [&] { connection = std::make_unique<db::Connection>(); });
    // From here on a failure is not reported: it ends the attempt, and the
    // could-not-connect message is all the user sees of it.
    Unreported unreported;
    report::Handler attempt(unreported, location);
    const auto tried = [&](int number, auto&& action) { return attempt.failures() == 0 && attempt.step(number, action); };
    tried(102, [&] { form_.pointer().setPointer(ui::Pointer::Busy); });
    tried(104, [] { QCoreApplication::processEvents(); });
    tried(106, [&] {
        db::Connection& c = core::need(connection);
        const QString cs = db::BuildConnectionString(wizard_.state());
        shell::runBlocking([&] { c.Open(cs); });
    });
    tried(108, [&] { boxes.plain(title, QLatin1String(kConnectionSuccessful)); });
    tried(110, [&] { form_.pointer().setPointer(ui::Pointer::Default); });
    if (attempt.failures() == 0) return;
    // The failure path is not guarded: a failure in it is not a step's.
    boxes.plain(title, QLatin1String(kCouldNotConnect));
    form_.pointer().setPointer(ui::Pointer::Default);
}

void LoginPage::PushButton3_Click() {
    shell::OneAtATime guard(nextBusy_);
    if (!guard) return;
    ui::DisabledButtons held(form_);
    report::Handler h(wizard_.services().boxes, report::handlerLocation(QStringLiteral("Form1"), QStringLiteral("PushButton3_Click")));
    std::unique_ptr<db::Connection> connection;
    h.step(100, [&] { connection = std::make_unique<db::Connection>(); });
    const state::WizardState state = wizard_.state();
    if (h.test(104, [&] { return !shell::runBlocking([&] { return db::CanConnect(state); }); })) return;
    h.step(106, [&] { core::need(connection).CursorLocation = db::adUseClient; });
    // The login that was tested is the one opened, whatever the boxes
    // became while the test waited.
    h.step(108, [&] {
        const QString cs = db::BuildConnectionString(state);
        db::Connection& c = core::need(connection);
        shell::runBlocking([&] { c.Open(cs); });
    });
    QListWidget& tables = *wizard_.tablePage().window().List1;
    db::Connection none;  // never created: the listing's steps report it
    FillTableList(h, connection ? *connection : none, tables);
    h.step(126, [&] {
        if (tables.count() >= 1) tables.setCurrentRow(0);
    });
    h.step(128, [&] { wizard_.tablePage().window().show(); });
    h.step(130, [&] { form_.hide(); });
}

void FillTableList(report::Handler& h, db::Connection& connection, QListWidget& list) {
    std::optional<QStringList> names;  // the listing's result
    h.step(110, [&] { names = shell::runBlocking([&] { return db::ListTables(connection); }); });
    h.loop(
        112,
        [&] {
            const qsizetype n = needListing(names).size();
            list.clear();
            return n;
        },
        [&](long long i) {
            h.step(114, [] { QCoreApplication::processEvents(); });
            h.step(116, [&] { list.addItem(names->at(static_cast<qsizetype>(i))); });
        });
    // The listing closed its result as it read it; without one there is
    // nothing to close.
    h.step(122, [&] { needListing(names); });
    h.step(124, [&] { connection.Close(); });
}

}  // namespace pages
