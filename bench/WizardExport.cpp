// The wizard's export, headless: the output page with stand-in services,
// filled and finished through its widgets alone, timed from the click on
// "Finish" until the button reads "Exit".
// Usage: stavrix-wizard-export SERVER PORT USER PASSWORD_FILE DATABASE TABLE
//                              COLUMNS SEPARATOR OUTPUT
// (COLUMNS comma-separated; no header line). Prints one line:
// "export_s longest_gap_ms window_thread_cpu_ms process_cpu_ms", the CPU
// times over the same span, and exits 0 when no message box was shown.
#include "pages/OutputPage.h"
#include "pages/SaveFileDialog.h"
#include "pages/Wizard.h"
#include "report/MessageBoxes.h"
#include "state/WizardState.h"
#include "ui/Clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

// CPU time this thread has used, in milliseconds.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// CPU time all threads of the process have used, in milliseconds.
double processCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval& v) {
        return static_cast<double>(v.tv_sec) * 1e3 + static_cast<double>(v.tv_usec) / 1e3;
    };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

class PrintedBoxes : public report::MessageBoxes {
public:
    void warning(const QString& title, const QString& text) override { print(title, text); }
    void plain(const QString& title, const QString& text) override { print(title, text); }
    int shown = 0;

private:
    void print(const QString& title, const QString& text) {
        ++shown;
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
};

class NoDialog : public pages::SaveFileDialog {
public:
    QString askSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

class NoEnd : public state::ProgramEnd {
public:
    void end() override {}
};

// How long the window's thread goes without handling an event: a timer
// that should fire every 20 ms records the widest spacing. Finer would
// itself take a share of the CPU being measured; the target is 100 ms.
class GapProbe : public QObject {
public:
    static constexpr int kIntervalMs = 20;
    GapProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start() {
        clock_.start();
        last_ = 0;
        timer_.start(kIntervalMs);
    }
    // Counts the time since the last firing too: a gap at the end is a gap.
    void stop() {
        longest_ = std::max(longest_, clock_.nsecsElapsed() - last_);
        timer_.stop();
    }
    double longestMs() const { return static_cast<double>(longest_) / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// Ends the wait once the button's caption reads "Exit", checked on every
// event the button receives (its repaint after the caption changes) and
// right after the click returns.
class CaptionWatch : public QObject {
public:
    CaptionWatch(QPushButton& button, QEventLoop& loop) : button_(button), loop_(loop) {
        button_.installEventFilter(this);
    }
    void check() {
        if (!seen_ && button_.text() == QLatin1String("Exit")) {
            seen_ = true;
            elapsedS_ = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
            loop_.quit();
        }
    }
    void startClock() { clock_.start(); }
    double elapsedS() const { return elapsedS_; }
    bool seen() const { return seen_; }

protected:
    bool eventFilter(QObject*, QEvent*) override {
        check();
        return false;
    }

private:
    QPushButton& button_;
    QEventLoop& loop_;
    QElapsedTimer clock_;
    bool seen_ = false;
    double elapsedS_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = QApplication::arguments();
    if (args.size() != 10) {
        std::fprintf(stderr,
                     "usage: stavrix-wizard-export SERVER PORT USER PASSWORD_FILE DATABASE TABLE COLUMNS "
                     "SEPARATOR OUTPUT\n");
        return 2;
    }
    QFile passwordFile(args[4]);
    if (!passwordFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "stavrix-wizard-export: cannot read %s\n", qPrintable(args[4]));
        return 2;
    }
    const QString password = QString::fromUtf8(passwordFile.readAll()).trimmed();

    QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("Stavrix.ini")), QSettings::IniFormat);
    PrintedBoxes boxes;
    NoDialog dialog;
    NoEnd end;
    ui::TimerClock clock;
    pages::Wizard wizard({boxes, dialog, end, store, dir.path(), clock});

    // What the login, table and field pages would have left behind.
    state::WizardState& state = wizard.state();
    state.Login.server = args[1];
    state.Login.port = args[2];
    state.Login.user = args[3];
    state.Login.password = password;
    state.Login.database = args[5];
    state.TableName = args[6];
    state.Columns = args[7].split(QLatin1Char(','));

    ui::Form4& page = wizard.outputPage().window();
    page.show();
    page.Text1->setText(args[9]);
    page.Text2->setText(args[8]);
    page.Check6->setChecked(false);
    QApplication::processEvents();  // the page painted once, as a user would see it

    QEventLoop loop;
    double cpuAtClick = 0;
    double processCpuAtClick = 0;
    CaptionWatch watch(*page.PushButton4, loop);
    GapProbe probe;
    QTimer::singleShot(0, &loop, [&] {
        probe.start();
        cpuAtClick = threadCpuMs();
        processCpuAtClick = processCpuMs();
        watch.startClock();
        page.PushButton4->click();
        watch.check();
    });
    QTimer::singleShot(30 * 60 * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double windowThreadCpuMs = threadCpuMs() - cpuAtClick;
    const double exportCpuMs = processCpuMs() - processCpuAtClick;
    probe.stop();
    page.hide();
    if (!watch.seen()) {
        std::fprintf(stderr, "stavrix-wizard-export: the button never read \"Exit\"\n");
        return 1;
    }
    std::printf("%.4f %.1f %.1f %.1f\n", watch.elapsedS(), probe.longestMs(), windowThreadCpuMs, exportCpuMs);
    return boxes.shown == 0 ? 0 : 1;
}
