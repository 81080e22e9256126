#include "pages/ProgramEnd.h"
#include "pages/SaveFileDialog.h"
#include "pages/Wizard.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "platform/TemporaryFiles.h"
#include "report/MessageBoxes.h"
#include "ui/Clock.h"
#include "ui/QtMessageBoxes.h"

#include <QApplication>
#include <QSettings>
#include <cstdio>
#include <cstring>

namespace {

const char* const kHelp = R"(Usage: stavrix [--help | --version]
The Stavrix wizard: log in to a MySQL or MariaDB server, pick a table, pick
and order its fields while a grid previews the first rows, choose the output
file, and press "Finish".

  -h, --help     Show this help.
  --version      Show the version.

Qt's own options apply too, such as -platform NAME and -style NAME. The
login is kept in ~/.config/Tolvane/Stavrix.ini. The same export runs without
a window as stavrix-export (stavrix-export --help).

Everything in detail: man stavrix
)";

}  // namespace

int main(int argc, char** argv) {
    platform::prepareProcess();
    // Answered before any window or screen is needed, so they work anywhere
    // and touch no settings.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("stavrix %s\n", STAVRIX_VERSION);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // Ended by a signal, an export under way leaves no temporary file.
    platform::TemporaryFiles::removeOnSignals();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QLatin1String(report::kProgramTitle));
    // Closing a page ends the program through the wizard, not through Qt's
    // last-window rule.
    QApplication::setQuitOnLastWindowClosed(false);

    ui::QtMessageBoxes boxes;
    pages::QtSaveFileDialog saveDialog;
    pages::ImmediateProgramEnd programEnd;
    auto store = platform::Settings::openUserStore();
    ui::TimerClock clock;
    pages::Wizard wizard({boxes, saveDialog, programEnd, *store, platform::ProgramFolder(), clock});
    programEnd.stopFirst(wizard.jobs());
    wizard.start();
    return QApplication::exec();
}
