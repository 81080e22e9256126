// Loads the table page's preview of one table through the wizard itself,
// headless, and prints the time it took and the program's memory.
// Usage: stavrix-preview-bench HOST PORT USER PASSWORD DATABASE TABLE
#include "pages/FieldPage.h"
#include "pages/SaveFileDialog.h"
#include "pages/TablePage.h"
#include "pages/ProgramEnd.h"
#include "pages/Wizard.h"
#include "platform/Settings.h"
#include "state/WizardState.h"
#include "ui/Clock.h"
#include "ui/Form2.h"
#include "ui/Form3.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <cstdio>

namespace {

// Stands in for the wizard's message boxes: each warning or plain message is printed to standard
// error and counted, so the run can end with status 1 when any was shown.
struct PrintedBoxes : report::MessageBoxes {
    int shown = 0;
    void warning(const QString& title, const QString& text) override { print(title, text); }
    void plain(const QString& title, const QString& text) override { print(title, text); }
    void print(const QString& title, const QString& text) {
        ++shown;
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
};

// On Linux ru_maxrss is the peak resident size in KiB, so 524288 reads as 512 MiB.
double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The second field of statm is resident pages, taken here as 4096 bytes each, so 25600 pages read
// as 100 MiB; -1 when the file cannot be opened or has fewer than two fields.
double residentMiB() {
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / (1024.0 * 1024.0) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD DATABASE TABLE\n", argv[0]);
        return 2;
    }
    // The settings live in a temporary folder, so the user's own stored settings are neither read
    // nor changed.
    QTemporaryDir folder;
    QSettings store(folder.filePath(QStringLiteral("Stavrix.ini")), QSettings::IniFormat);
    platform::Settings settings(store);
    const char* keys[] = {platform::keys::Server, platform::keys::Port, platform::keys::User, platform::keys::Password,
                          platform::keys::Database};
    // Arguments one to five go, in order, to the server, port, user, password and database keys
    // that the wizard's login then uses.
    for (int i = 0; i < 5; ++i) settings.write(QLatin1String(keys[i]), QString::fromLocal8Bit(argv[i + 1]));
    const QString table = QString::fromLocal8Bit(argv[6]);

    PrintedBoxes boxes;
    pages::QtSaveFileDialog dialog;
    pages::ImmediateProgramEnd end;
    ui::TimerClock clock;
    pages::Wizard wizard({boxes, dialog, end, store, folder.path(), clock});
    // The wizard's server work runs beside the window; the bench waits for
    // it as a user would.
    const auto settle = [&wizard] {
        while (wizard.busy()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    };
    // The wizard logs in with the stored settings; only when that reaches the table page is there
    // a list to pick from.
    wizard.start();
    settle();
    if (!wizard.hasTablePage()) {
        std::fprintf(stderr, "the stored login did not reach the table page\n");
        return 1;
    }
    ui::Form2& tables = wizard.tablePage().window();
    const auto found = tables.List1->findItems(table, Qt::MatchExactly);
    if (found.isEmpty()) {
        std::fprintf(stderr, "no table %s\n", qPrintable(table));
        return 1;
    }
    tables.List1->setCurrentItem(found.constFirst());

    // Read just before the click, so that before and after show what the preview added; the peak
    // covers the whole run.
    const double before = residentMiB();
    QElapsedTimer timer;
    timer.start();
    tables.PushButton3->click();
    settle();
    // The time stops when the wizard is no longer busy, before the grid paints.
    const double seconds = timer.nsecsElapsed() / 1e9;
    QApplication::processEvents();  // the grid lays out and paints once
    const QAbstractItemModel& grid = *wizard.fieldPage().window().DataGrid1->model();
    std::printf("preview of %s: %d rows, %d columns, %.2f s; resident %.0f MiB before, %.0f MiB after, peak %.0f MiB\n",
                qPrintable(table), grid.rowCount(), grid.columnCount(), seconds, before, residentMiB(), peakMiB());
    // Status 1 when any message box was shown, even if the preview loaded.
    return boxes.shown == 0 ? 0 : 1;
}
