#include "pages/SaveFileDialog.h"
#include "pages/Wizard.h"
#include "shell/Helpers.h"
#include "shell/MessageBoxes.h"
#include "shell/Settings.h"
#include "shell/TemporaryFiles.h"
#include "ui/Clock.h"
#include "ui/QtMessageBoxes.h"

#include <QApplication>
#include <QSettings>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Answered before any window or screen is needed, so it works anywhere.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("stavrix %s\n", STAVRIX_VERSION);
        return 0;
    }
    // Ended by a signal, an export under way leaves no temporary file.
    shell::TemporaryFiles::removeOnSignals();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QLatin1String(shell::kProgramTitle));
    // Closing a page ends the program through the wizard, not through Qt's
    // last-window rule.
    QApplication::setQuitOnLastWindowClosed(false);

    ui::QtMessageBoxes boxes;
    pages::QtSaveFileDialog saveDialog;
    shell::ImmediateProgramEnd programEnd;
    auto store = shell::Settings::openUserStore();
    ui::MonotonicClock clock;
    pages::Wizard wizard({boxes, saveDialog, programEnd, *store, shell::ProgramFolder(), clock});
    wizard.start();
    return QApplication::exec();
}
