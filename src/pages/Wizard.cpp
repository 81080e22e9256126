#include "pages/Wizard.h"

#include "pages/FieldPage.h"
#include "pages/LoginPage.h"
#include "pages/OutputPage.h"
#include "pages/TablePage.h"
#include "ui/Icon.h"
#include "ui/LookAndFeel.h"

#include <QDesktopServices>
#include <QEvent>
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
    QRandomGenerator generator(static_cast<quint32>(QTime::currentTime().msecsSinceStartOfDay() / 1000));
    const int draw = static_cast<int>(generator.generateDouble() * 100) + 1;
    if (draw == 7 && *kHomePage != '\0') QDesktopServices::openUrl(QUrl(QString::fromLatin1(kHomePage)));
}

Wizard::Wizard(WizardServices services) : services_(std::move(services)), settings_(services_.store) {}

Wizard::~Wizard() = default;

void Wizard::start() {
    LoginPage& login = loginPage();
    login.Form_Load();
    if (!(table_ && table_->window().isVisible())) login.window().show();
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
    if (event->type() == QEvent::Close) services_.programEnd.end();
    return QObject::eventFilter(watched, event);
}

}  // namespace pages
