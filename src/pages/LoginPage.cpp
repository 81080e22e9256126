#include "pages/LoginPage.h"

#include "core/Defaults.h"
#include "jobs/PageJobs.h"
#include "state/FaultSteps.h"
#include "pages/Wizard.h"
#include "report/ErrorReport.h"
#include "report/Handler.h"
#include "state/Requests.h"
#include "ui/DisabledButtons.h"
#include "ui/EnterPresses.h"
#include "ui/Icon.h"
#include "ui/LookAndFeel.h"
#include "ui/Splash.h"
#include "ui/WindowPointer.h"

#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

namespace pages {
namespace {

QString location(const char* handler) {
    return report::handlerLocation(QStringLiteral("Form1"), QLatin1String(handler));
}

// A job that has delivered its outcome is let go from the event loop, so
// a slot of its own signal may start the next one.
template <class J>
void replace(std::unique_ptr<J>& slot, std::unique_ptr<J> fresh, Wizard& wizard) {
    if (slot) slot.release()->deleteLater();
    slot = std::move(fresh);
    wizard.jobs().add(*slot);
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
    wireBox(form_.Text1, platform::keys::Server, &db::ConnectionParams::server);
    wireBox(form_.Text2, platform::keys::User, &db::ConnectionParams::user);
    wireBox(form_.Text3, platform::keys::Password, &db::ConnectionParams::password);
    wireBox(form_.Text4, platform::keys::Database, &db::ConnectionParams::database);
    wireBox(form_.Text5, platform::keys::Port, &db::ConnectionParams::port);
    connect(form_.PushButton2, &QPushButton::clicked, this, &LoginPage::PushButton2_Click);
    connect(form_.PushButton3, &QPushButton::clicked, this, &LoginPage::PushButton3_Click);
    connect(form_.PushButton5, &QPushButton::clicked, this, &LoginPage::PushButton5_Click);
    ui::EnterPresses::install(form_, *form_.PushButton3);
}

LoginPage::~LoginPage() = default;

void LoginPage::wireBox(QLineEdit* box, const char* key, QString db::ConnectionParams::*field) {
    // Every change is written at once, whatever caused it; the box is the
    // field's value from then on.
    connect(box, &QLineEdit::textChanged, this, [this, key, field](const QString& text) {
        wizard_.settings().write(QLatin1String(key), text);
        wizard_.state().Login.*field = text;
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

bool LoginPage::busy() const {
    return starting_ || (test_ && test_->isRunning()) || (listing_ && listing_->isRunning());
}

void LoginPage::wait() {
    held_ = std::make_unique<ui::DisabledButtons>(form_);
}

void LoginPage::stopWaiting() { held_.reset(); }

void LoginPage::Form_Load() {
    const WizardServices& services = wizard_.services();
    ui::ApplySkin(form_, services.programFolder);
    ui::CenterForm(form_);
    form_.setWindowTitle(QLatin1String(report::kProgramTitle));
    form_.setWindowIcon(ui::ProgramIcon());
    OpenHomePageByChance();
    starting_ = true;
    splash_ = std::make_unique<ui::Splash>(wizard_.settings(), services.programFolder, services.clock);
    splash_->SplashShow([this] { afterSplash(); });
}

void LoginPage::afterSplash() {
    ui::LoadHandCursor(form_.pointer(), wizard_.services().programFolder);
    platform::Settings& settings = wizard_.settings();
    form_.Text1->setText(settings.read(QLatin1String(platform::keys::Server), QLatin1String(core::defaults::Server)));
    form_.Text2->setText(settings.read(QLatin1String(platform::keys::User), QString()));
    form_.Text3->setText(settings.read(QLatin1String(platform::keys::Password), QString()));
    form_.Text4->setText(settings.read(QLatin1String(platform::keys::Database), QString()));
    form_.Text5->setText(settings.read(QLatin1String(platform::keys::Port), QLatin1String(core::defaults::Port)));

    // The page is on screen, busy, while the stored login is tested; a
    // server that does not answer then keeps no one waiting in front of
    // nothing.
    form_.show();
    // The port is not part of this test: an empty port does not stop it.
    if (form_.Text1->text().isEmpty() || form_.Text2->text().isEmpty() || form_.Text3->text().isEmpty() ||
        form_.Text4->text().isEmpty()) {
        starting_ = false;
        return;
    }
    form_.pointer().setPointer(ui::Pointer::Busy);
    wait();
    replace(test_, jobs::loginTestJob(wizard_.state().Login), wizard_);
    test_->onFinished(this, [this](bool reached) {
        stopWaiting();
        form_.pointer().setPointer(ui::Pointer::Default);
        starting_ = false;
        if (reached) PushButton3_Click();
    });
    test_->start();
}

void LoginPage::PushButton2_Click() {
    report::Handler h(wizard_.services().boxes, location("PushButton2_Click"));
    QString text;
    h.step(100, [&] { text = HelpText(); });
    h.step(114, [&] { wizard_.services().boxes.plain(QLatin1String(report::kProgramTitle), text); });
}

void LoginPage::PushButton5_Click() {
    if (busy()) return;
    report::Handler h(wizard_.services().boxes, location("PushButton5_Click"));
    // 100 creates the connection object, which cannot fail here; 104 let
    // the pointer show, which it does while the test waits off the
    // window's thread.
    h.step(102, [&] { form_.pointer().setPointer(ui::Pointer::Busy); });
    wait();
    replace(test_, jobs::loginTestJob(wizard_.state().Login), wizard_);
    test_->onFinished(this, [this](bool opened) {
        report::MessageBoxes& boxes = wizard_.services().boxes;
        const QString title = QLatin1String(report::kProgramTitle);
        // 106 opened or not; only the two fixed messages are shown.
        if (opened) {
            report::Handler h(boxes, location("PushButton5_Click"));
            h.step(108, [&] { boxes.plain(title, QLatin1String(kConnectionSuccessful)); });
            h.step(110, [&] { form_.pointer().setPointer(ui::Pointer::Default); });
        } else {
            boxes.plain(title, QLatin1String(kCouldNotConnect));
            form_.pointer().setPointer(ui::Pointer::Default);
        }
        stopWaiting();
    });
    test_->start();
}

void LoginPage::PushButton3_Click() {
    if (busy()) return;
    // 100 creates the connection object, which cannot fail here.
    wait();
    // The login tested is the one listed, whatever the boxes become while
    // the test waits.
    const db::ConnectionParams login = wizard_.state().Login;
    replace(test_, jobs::loginTestJob(login), wizard_);
    test_->onFinished(this, [this, login](bool reached) {
        report::Handler h(wizard_.services().boxes, location("PushButton3_Click"));
        if (h.test(104, [&] { return !reached; })) {
            stopWaiting();
            return;
        }
        // 106 sets the cursor location, which the listing reads whole.
        replace(listing_, jobs::tableListJob(login), wizard_);
        listing_->onFinished(this, [this](const jobs::TableListing& o) {
            report::Handler h(wizard_.services().boxes, location("PushButton3_Click"));
            if (o.fault) h.report(state::tableListSteps(*o.fault));
            wizard_.showTables(h, o.names);
            h.step(130, [&] { form_.hide(); });
            stopWaiting();
        });
        listing_->start();
    });
    test_->start();
}

}  // namespace pages
