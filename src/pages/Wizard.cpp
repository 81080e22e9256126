/*
 * Runs the wizard. Each page is made on its first request and then kept; every page but the login
 * page is loaded as it is made. Moves between pages happen as numbered steps of the caller's
 * report::Handler. A close event on any watched window hands the program's end to
 * services_.programEnd. The pages share state_, jobs_ and settings_ through this object.
 */
#include "pages/Wizard.h"

#include "pages/FieldPage.h"
#include "pages/LoginPage.h"
#include "pages/OutputPage.h"
#include "pages/TablePage.h"
#include "report/Handler.h"
#include "ui/Icon.h"
#include "ui/LookAndFeel.h"

#include <QDesktopServices>
#include <QEvent>
#include <QListWidget>
#include <QRandomGenerator>
#include <QTime>
#include <QUrl>
#include <QWidget>

namespace pages {
namespace {

// The maker's home page; empty: nothing to open.
constexpr const char* kHomePage = "";

}  // namespace

void OpenHomePageByChance() {
    if (*kHomePage == '\0') return;
    // Seeded with whole seconds since midnight, so starts within the same second draw the same
    // number.
    QRandomGenerator generator(static_cast<quint32>(QTime::currentTime().msecsSinceStartOfDay() / 1000));
    // generateDouble lies in [0, 1), so draw runs from 1 to 100, and 7 comes up once in a hundred.
    const int draw = static_cast<int>(generator.generateDouble() * 100) + 1;
    if (draw == 7) QDesktopServices::openUrl(QUrl(QString::fromLatin1(kHomePage)));
}

// settings_ is declared after services_, so services_.store is already set when settings_ is
// built.
Wizard::Wizard(WizardServices services) : services_(std::move(services)), settings_(services_.store) {}

Wizard::~Wizard() = default;

// The login page's load runs here rather than in loginPage(), which only creates the page.
void Wizard::start() { loginPage().Form_Load(); }

// A page not yet created counts as idle.
bool Wizard::busy() const {
    return (login_ && login_->busy()) || (table_ && table_->busy()) || (field_ && field_->busy()) ||
           (output_ && output_->busy());
}

LoginPage& Wizard::loginPage() {
    if (!login_) login_ = std::make_unique<LoginPage>(*this);
    return *login_;
}

TablePage& Wizard::tablePage() {
    if (!table_) {
        table_ = std::make_unique<TablePage>(*this);
        table_->Form_Load();
    }
    return *table_;
}

FieldPage& Wizard::fieldPage() {
    if (!field_) {
        field_ = std::make_unique<FieldPage>(*this);
        field_->Form_Load();
    }
    return *field_;
}

OutputPage& Wizard::outputPage() {
    if (!output_) {
        output_ = std::make_unique<OutputPage>(*this);
        output_->Form_Load();
    }
    return *output_;
}

void Wizard::dressPage(QWidget& window, ui::WindowPointer& pointer) {
    ui::ApplyFaceColor(window);
    window.setWindowIcon(ui::ProgramIcon());
    ui::CenterForm(window);
    ui::LoadHandCursor(pointer, services_.programFolder);
    window.setWindowTitle(QLatin1String(report::kProgramTitle));
}

void Wizard::watchClose(QWidget& window) { window.installEventFilter(this); }

bool Wizard::eventFilter(QObject* watched, QEvent* event) {
    // A close of any watched page ends the program; the event itself is still passed on.
    if (event->type() == QEvent::Close) services_.programEnd.end();
    return QObject::eventFilter(watched, event);
}

void Wizard::showTables(report::Handler& h, const std::optional<QStringList>& names) {
    TablePage& tables = tablePage();
    tables.FillTables(h, names);
    // The list is filled before its first table is selected, and the page is shown last.
    h.step(126, [&] { tables.SelectFirstTable(); });
    h.step(128, [&] { tables.window().show(); });
}

void Wizard::showLogin(report::Handler& h, int step) {
    h.step(step, [&] { loginPage().window().show(); });
}

void Wizard::showTablesAgain(report::Handler& h, int step) {
    h.step(step, [&] { tablePage().window().show(); });
}

void Wizard::showFields(const QString& location, std::function<void()> done) {
    fieldPage().EnterFromTables(location, std::move(done));
}

void Wizard::showOutput(report::Handler& h, int step) {
    h.step(step, [&] { outputPage().window().show(); });
}

void Wizard::showFieldsAgain(report::Handler& h) {
    FieldPage& fields = fieldPage();
    h.step(108, [&] { fields.window().show(); });
    h.step(110, [&] { fields.UpdateFieldButtons(); });
    h.step(134, [&] { fields.SelectFirstAvailable(); });
    h.step(136, [&] { fields.FocusPreview(); });
    // The output page is hidden only after the field page is shown and focused.
    h.step(138, [&] { outputPage().window().hide(); });
    h.step(140, [&] { fields.RemoveChosenFromAvailable(); });
}

}  // namespace pages
