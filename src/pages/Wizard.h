#pragma once

#include "jobs/JobSet.h"
#include "pages/Clipboard.h"
#include "platform/Settings.h"
#include "report/MessageBoxes.h"
#include "state/WizardState.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace exporter {
class TargetOpener;
}

class QSettings;
class QWidget;

namespace report {
class Handler;
}

namespace ui {
class Clock;
class WindowPointer;
}  // namespace ui

namespace pages {

class Clipboard;
class FieldPage;
class LoginPage;
class OutputPage;
class SaveFileDialog;
class TablePage;

// What the wizard needs from outside; tests stand in for each.
struct WizardServices {
    report::MessageBoxes& boxes;
    SaveFileDialog& saveDialog;
    state::ProgramEnd& programEnd;
    QSettings& store;
    QString programFolder;
    ui::Clock& clock;
    Clipboard* clipboard = nullptr;  // null: the desktop's
    // Where the export's files go; null: the program's own destinations.
    std::shared_ptr<const exporter::TargetOpener> targets = nullptr;
};

// The application object: owns the wizard's choices and the four pages,
// creating each page on its first use and then only hiding and showing it,
// and moves between them: a page asks it to go on or back and never
// touches another page. Closing any page ends the program.
class Wizard : public QObject {
    Q_OBJECT
public:
    explicit Wizard(WizardServices services);
    ~Wizard() override;

    // The start-up sequence: the login page's load step, after which the
    // login page is shown unless the stored login moved on by itself.
    void start();

    state::WizardState& state() { return state_; }
    // The server work the pages started, for the program's end to stop.
    jobs::JobSet& jobs() { return jobs_; }
    platform::Settings& settings() { return settings_; }
    const WizardServices& services() const { return services_; }
    // Where the output page copies its command line: the one given, or the
    // desktop's.
    Clipboard& clipboard() { return services_.clipboard ? *services_.clipboard : desktopClipboard_; }

    LoginPage& loginPage();
    TablePage& tablePage();
    FieldPage& fieldPage();
    OutputPage& outputPage();
    bool hasTablePage() const { return table_ != nullptr; }
    bool hasFieldPage() const { return field_ != nullptr; }

    // Whether a page waits on the server or on the start-up's splash now.
    bool busy() const;

    // The load steps shared by the pages: face colour, icon, centring, hand
    // cursor and caption.
    void dressPage(QWidget& window, ui::WindowPointer& pointer);
    // Closing the window ends the program.
    void watchClose(QWidget& window);

    // Moves, in the steps of the handler that asks for them.
    // Login "Next >", steps 112 to 128: the listing into the table page,
    // its first table selected, the table page shown.
    void showTables(report::Handler& h, const std::optional<QStringList>& names);
    // "< Back" from the table page (step 100) and from the field page (100).
    void showLogin(report::Handler& h, int step);
    void showTablesAgain(report::Handler& h, int step);
    // Table "Next >", steps 116 on: the field page takes the chosen table
    // and loads its preview; `done` runs once it has (then the table page
    // hides).
    void showFields(const QString& location, std::function<void()> done);
    // Field "Next >", step 116.
    void showOutput(report::Handler& h, int step);
    // Output "< Back", steps 108 to 140 (138 hides the output page).
    void showFieldsAgain(report::Handler& h);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WizardServices services_;
    QtClipboard desktopClipboard_;
    platform::Settings settings_;
    state::WizardState state_;
    jobs::JobSet jobs_;
    std::unique_ptr<LoginPage> login_;
    std::unique_ptr<TablePage> table_;
    std::unique_ptr<FieldPage> field_;
    std::unique_ptr<OutputPage> output_;
};

// One in a hundred starts opens the maker's home page; no address is
// configured, so the draw opens nothing.
void OpenHomePageByChance();

}  // namespace pages
