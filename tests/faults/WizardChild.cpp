// The wizard in a process of its own, for the close box half-way through
// an export: the close ends the process as it ends the program.
//   wizard_child FOLDER DATABASE TABLE OUTPUT
// Stores the login of the test server (STAVRIX_TEST_*) to DATABASE as the
// settings in FOLDER, walks
// the pages to OUTPUT with every field of TABLE, presses Finish and, once
// the temporary file beside OUTPUT holds rows, prints "closing" and closes
// the output page by its close box. Prints "no export" and exits 3 if the
// export ended first.
#include "support/TestTargets.h"
#include "pages/OutputPage.h"
#include "pages/SaveFileDialog.h"
#include "pages/TablePage.h"
#include "pages/FieldPage.h"
#include "pages/ProgramEnd.h"
#include "pages/Wizard.h"
#include "platform/Settings.h"
#include "platform/TemporaryFiles.h"
#include "support/ChildProcess.h"
#include "ui/Clock.h"
#include "ui/Form2.h"
#include "ui/Form3.h"
#include "ui/Form4.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

struct PrintedBoxes : report::MessageBoxes {
    void warning(const QString& title, const QString& text) override { print(title, text); }
    void plain(const QString& title, const QString& text) override { print(title, text); }
    static void print(const QString& title, const QString& text) {
        std::fprintf(stderr, "box: %s: %s\n", qPrintable(title), qPrintable(text));
    }
};

struct NoDialog : pages::SaveFileDialog {
    QString askSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
    platform::TemporaryFiles::removeOnSignals();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc != 5) {
        std::fputs("usage: wizard_child FOLDER DATABASE TABLE OUTPUT\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString database = QString::fromLocal8Bit(argv[2]);
    const QString table = QString::fromLocal8Bit(argv[3]);
    const QString output = QString::fromLocal8Bit(argv[4]);

    QSettings store(folder + QStringLiteral("/Stavrix.ini"), QSettings::IniFormat);
    platform::Settings settings(store);
    settings.write(QLatin1String(platform::keys::Server), qEnvironmentVariable("STAVRIX_TEST_HOST"));
    settings.write(QLatin1String(platform::keys::User), qEnvironmentVariable("STAVRIX_TEST_USER"));
    settings.write(QLatin1String(platform::keys::Password), qEnvironmentVariable("STAVRIX_TEST_PASSWORD"));
    settings.write(QLatin1String(platform::keys::Database), database);
    settings.write(QLatin1String(platform::keys::Port), qEnvironmentVariable("STAVRIX_TEST_PORT"));

    PrintedBoxes boxes;
    NoDialog dialog;
    pages::ImmediateProgramEnd programEnd;
    ui::TimerClock clock;
    pages::Wizard wizard({boxes, dialog, programEnd, store, folder, clock, nullptr, testTargets()});
    programEnd.stopFirst(wizard.jobs());
    // The wizard's server work runs beside the window: wait for it as a
    // user would.
    const auto settle = [&wizard] {
        while (wizard.busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    };
    wizard.start();
    settle();
    if (!wizard.hasTablePage()) {
        std::fputs("the stored login did not reach the table page\n", stderr);
        return 4;
    }
    const auto found = wizard.tablePage().window().List1->findItems(table, Qt::MatchExactly);
    if (found.isEmpty()) {
        std::fputs("no such table\n", stderr);
        return 4;
    }
    wizard.tablePage().window().List1->setCurrentItem(found.constFirst());
    wizard.tablePage().window().PushButton3->click();  // "Next >"
    settle();
    ui::Form3& fields = wizard.fieldPage().window();
    fields.PushButton6->click();  // ">>": every field
    fields.PushButton3->click();
    ui::Form4& page = wizard.outputPage().window();
    page.Text1->setText(output);

    const QByteArray targetFolder = QFile::encodeName(QFileInfo(output).absolutePath());
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (testsupport::openFileBytes(::getpid(), targetFolder) >= (2 << 20)) {
            watch.stop();
            std::puts("closing");
            std::fflush(stdout);
            page.close();
        } else if (page.PushButton4->text() == QLatin1String("Exit")) {
            std::puts("no export");  // it ended before it could be interrupted
            std::fflush(stdout);
            std::_Exit(3);
        }
    });
    // Pressed from the event loop; the export may run in it or beside it.
    QTimer::singleShot(0, [&] {
        watch.start(10);
        page.PushButton4->click();  // "Finish"
    });
    return QApplication::exec();
}
