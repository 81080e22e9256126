/*
 * Tests the splash window and the TimerClock it waits on. Program gives each case a temporary
 * program folder, an ini store and platform::Settings over it. showSplash runs one splash against
 * a ManualClock, so the test can record what was visible in Seen before it ends the wait with
 * fire() and checks that start-up continued exactly once. The cases cover the twip layout, which
 * folder contents and ShowAgain values allow the splash, which file is picked, how the check box
 * writes the setting, and when a real timer runs or drops its callback.
 */
#include "platform/Settings.h"
#include "ui/Clock.h"
#include "ui/Splash.h"
#include "ui/UiSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <dirent.h>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using platform::keys::ShowAgain;

namespace {

// A program folder with its settings beside it.
struct Program {
    // Members are built in declaration order: store needs the folder's path and settings needs
    // store, so these three lines must stay in this order.
    QTemporaryDir dir;
    QSettings store{dir.filePath(QStringLiteral("Stavrix.ini")), QSettings::IniFormat};
    platform::Settings settings{store};

    QString splashFile(const QString& name) const { return dir.filePath(QStringLiteral("Splash/") + name); }
    void makeSplashFolder() const { QDir(dir.path()).mkpath(QStringLiteral("Splash")); }
    // Creates the Splash folder first, because writing the picture into a missing folder would
    // fail the assertion.
    void picture(const QString& name, QSize size) const {
        makeSplashFolder();
        ASSERT_TRUE(uitest::writePicture(splashFile(name), size));
    }
    void text(const QString& name) const {
        makeSplashFolder();
        QFile file(splashFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture\n");
    }
    // Returns "(missing)" when the key has never been written, so an unset setting is told apart
    // from "0" or "1".
    QString showAgain() const { return settings.read(QString::fromLatin1(ShowAgain), QStringLiteral("(missing)")); }
};

// What the splash looked like while it waited.
struct Seen {
    bool visible = false;
    QSize size;
    QPoint position;
    QString caption;
    // Starts ticked, so the later check that the box was cleared only passes when a real reading
    // was taken.
    bool ticked = true;
    QSize picture;
    QRect image;
    QRect check;
    QList<QRect> lines;
};

// Shows the splash, looks at it while it waits, and lets its wait end.
// Returns what SplashShow returned.
bool showSplash(Program& program, Seen* seen = nullptr, const std::function<void(ui::Splash&)>& before = {}) {
    uitest::ManualClock clock;
    ui::Splash splash(program.settings, program.dir.path(), clock);
    // Runs before SplashShow, so a hook can change the check box or the setting and the splash
    // still has to deal with it.
    if (before) before(splash);
    int done = 0;
    // The callback counts how often start-up is allowed to continue.
    const bool shown = splash.SplashShow([&] { ++done; });
    if (shown) {
        EXPECT_EQ(clock.waits, std::vector<int>{4000});  // four seconds
        EXPECT_EQ(done, 0);  // start-up goes on only when the wait ends
        if (seen) {
            *seen = {splash.isVisible(), splash.size(), splash.frameGeometry().topLeft(), splash.windowTitle(),
                     splash.Check1->isChecked(), splash.Image1->pixmap().size(), splash.Image1->geometry(),
                     splash.Check1->geometry(), {}};
            for (QFrame* line : {splash.Line1, splash.Line2, splash.Line3, splash.Line4})
                seen->lines << line->geometry();
        }
        // Ends the wait; with the ManualClock, nothing runs until this call.
        EXPECT_TRUE(clock.fire());
    } else {
        // A splash that is not shown starts no wait, yet done must still reach 1, so start-up
        // continues at once.
        EXPECT_TRUE(clock.waits.empty());
    }
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(splash.isVisible());
    if (shown) {
        // Once its wait has ended, the same splash does not show again.
        EXPECT_FALSE(splash.SplashShow());  // hidden for good
    }
    return shown;
}

// The first ordinary, not hidden file of a folder in the order the file
// system lists it.
QString firstListed(const QString& folder) {
    QString first;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    // readdir gives the raw order of the file system, which is what the splash is expected to
    // follow; a folder that cannot be opened gives an empty name.
    while (dirent* entry = dir ? ::readdir(dir) : nullptr) {
        // Skips dot files and anything that readdir does not mark as a regular file, such as
        // sub-folders.
        if (entry->d_name[0] == '.' || entry->d_type != DT_REG) continue;
        first = QFile::decodeName(entry->d_name);
        break;
    }
    if (dir) ::closedir(dir);
    return first;
}

}  // namespace

TEST(Splash, LayoutOfAHundredByFiftyPicture) {
    // A 100 by 50 pixel picture is 1500 by 750 twips at 15 twips a pixel; the window adds 300
    // twips (20 pixels) below it, giving 1050.
    const ui::SplashLayout layout = ui::LayOutSplash(1500, 750);
    EXPECT_EQ(layout.width, 1500);
    EXPECT_EQ(layout.height, 1050);
    EXPECT_EQ(layout.checkTop, 655);
    auto expectLine = [](const ui::LineTwips& line, double x1, double y1, double x2, double y2, const char* what) {
        EXPECT_EQ(line.x1, x1) << what;
        EXPECT_EQ(line.y1, y1) << what;
        EXPECT_EQ(line.x2, x2) << what;
        EXPECT_EQ(line.y2, y2) << what;
    };
    expectLine(layout.left, 0, 0, 0, 10000, "left");
    expectLine(layout.top, 0, 0, 10000, 0, "top");
    // The right and bottom lines sit 10 twips inside the edges, at 1490 and 1040; the lines run to
    // 10000 twips, far past the window.
    expectLine(layout.right, 1490, 0, 1490, 10000, "right");
    expectLine(layout.bottom, 0, 1040, 10000, 1040, "bottom");

    Program program;
    program.picture(QStringLiteral("welcome.png"), QSize(100, 50));
    Seen seen;
    ASSERT_TRUE(showSplash(program, &seen, [&](ui::Splash& splash) {
        splash.Check1->setChecked(true);  // as if left ticked; the setting still says show
        program.settings.write(QString::fromLatin1(ShowAgain), QStringLiteral("0"));
    }));
    EXPECT_TRUE(seen.visible);
    EXPECT_EQ(seen.caption, QStringLiteral("Stavrix"));
    // The box was ticked in the hook, yet showing the splash clears it.
    EXPECT_FALSE(seen.ticked);  // cleared whenever shown
    EXPECT_EQ(seen.size, QSize(100, 70));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred on the primary screen, using the full 100 by 70 pixel frame.
    EXPECT_EQ(seen.position, QPoint((screen.width() - 100) / 2, (screen.height() - 70) / 2));
    EXPECT_EQ(seen.picture, QSize(100, 50));
    EXPECT_EQ(seen.image, QRect(0, 0, 100, 70));
    EXPECT_EQ(seen.check, QRect(8, 44, 281, 25));  // top 655 twips, left and size as designed
    // Each twip value is divided by 15 and rounded: 655 gives 44, 10000 gives 667, 1490 gives 99
    // and 1040 gives 69.
    EXPECT_EQ(seen.lines, (QList<QRect>{{0, 0, 1, 667}, {0, 0, 667, 1}, {99, 0, 1, 667}, {0, 69, 667, 1}}));
}

TEST(Splash, ShownOnlyForAReadablePictureAndANoughtSetting) {
    struct Case {
        const char* what;
        std::function<void(Program&)> prepare;
        bool shown;
        QSize size;
    } cases[] = {
        {"no Splash folder", [](Program&) {}, false, {}},
        {"empty folder", [](Program& p) { p.makeSplashFolder(); }, false, {}},
        {"only a hidden picture", [](Program& p) { p.picture(QStringLiteral(".cache.png"), {60, 30}); }, false, {}},
        {"a hidden picture beside a picture",
         [](Program& p) {
             p.picture(QStringLiteral(".cache.png"), {60, 30});
             p.picture(QStringLiteral("b.png"), {100, 50});
         },
         true, {100, 70}},
        {"only a sub-folder",
         [](Program& p) {
             p.makeSplashFolder();
             // splashFile with an empty name is the Splash folder itself; inside it this makes a
             // folder called old.png, which must not count as a picture.
             QDir(p.splashFile(QString())).mkpath(QStringLiteral("old.png"));
         },
         false, {}},
        {"a file that is no picture", [](Program& p) { p.text(QStringLiteral("readme.png")); }, false, {}},
        {"setting 0",
         [](Program& p) {
             p.picture(QStringLiteral("a.png"), {100, 50});
             p.settings.write(QString::fromLatin1(ShowAgain), QStringLiteral("0"));
         },
         true, {100, 70}},
        {"setting 1",
         [](Program& p) {
             p.picture(QStringLiteral("a.png"), {100, 50});
             p.settings.write(QString::fromLatin1(ShowAgain), QStringLiteral("1"));
         },
         false, {}},
        {"setting not a number",
         [](Program& p) {
             p.picture(QStringLiteral("a.png"), {100, 50});
             p.settings.write(QString::fromLatin1(ShowAgain), QStringLiteral("yes"));
         },
         false, {}},
    };
    for (const Case& c : cases) {
        Program program;
        c.prepare(program);
        Seen seen;
        EXPECT_EQ(showSplash(program, &seen), c.shown) << c.what;
        EXPECT_EQ(seen.visible, c.shown) << c.what;
        if (c.shown) {
            EXPECT_EQ(seen.size, c.size) << c.what;
        }
    }
}

TEST(Splash, TakesTheFirstFileTheFolderLists) {
    Program program;
    program.picture(QStringLiteral("one.png"), {100, 50});
    program.picture(QStringLiteral("two.png"), {120, 40});
    program.picture(QStringLiteral("three.png"), {80, 60});
    const QString first = firstListed(program.splashFile(QString()));
    // Each window is 20 pixels taller than its picture: 50 gives 70, 40 gives 60 and 60 gives 80.
    const QSize expected = first == QLatin1String("one.png")   ? QSize(100, 70)
                           : first == QLatin1String("two.png") ? QSize(120, 60)
                                                               : QSize(80, 80);
    Seen seen;
    ASSERT_TRUE(showSplash(program, &seen));
    EXPECT_EQ(seen.size, expected) << first.toStdString();
}

TEST(Splash, CheckBoxWritesTheSettingAtEveryChange) {
    Program program;
    program.picture(QStringLiteral("a.png"), {300, 100});
    uitest::ManualClock clock;
    ui::Splash splash(program.settings, program.dir.path(), clock);
    QStringList written;
    ASSERT_TRUE(splash.SplashShow());
    // A mouse click ticks the box and writes "1" at once; the space key then clears it and writes
    // "0", before the wait is over.
    QTest::mouseClick(splash.Check1, Qt::LeftButton);
    written << program.showAgain();
    QTest::keyClick(splash.Check1, Qt::Key_Space);
    written << program.showAgain();
    // Ends the wait only after both changes, which shows that the setting is written at each
    // change and not when the splash closes.
    clock.fire();
    EXPECT_EQ(written, (QStringList{QStringLiteral("1"), QStringLiteral("0")}));

    // Ticked and kept: the next start shows nothing.
    Program next;
    next.picture(QStringLiteral("a.png"), {300, 100});
    uitest::ManualClock nextClock;
    ui::Splash tick(next.settings, next.dir.path(), nextClock);
    // Ticking writes the setting even on a splash that was never shown.
    tick.Check1->click();
    EXPECT_EQ(next.showAgain(), QStringLiteral("1"));
    EXPECT_FALSE(showSplash(next));
}

TEST(TimerClock, RunsOnceAfterTheTimeUnlessItsContextIsGone) {
    ui::TimerClock clock;
    QElapsedTimer real;
    real.start();
    int ran = 0;
    qint64 at = -1;
    QObject context;
    // TimerClock uses Qt's event loop, so nothing runs until events are processed.
    clock.after(150, &context, [&] {
        ++ran;
        at = real.elapsed();
    });
    int dropped = 0;
    {
        QObject gone;
        // gone is destroyed at the end of this block, before any event is processed, so this
        // callback must never run.
        clock.after(0, &gone, [&] { ++dropped; });
    }
    EXPECT_EQ(ran, 0);  // never before the time, and without a loop of its own
    // Processes events for up to five seconds until the first callback has run.
    QTRY_COMPARE_WITH_TIMEOUT(ran, 1, 5000);
    EXPECT_GE(at, 150);
    // Once it has run, nothing more comes of it: a later call, after it, finds it run once.
    int later = 0;
    // A second wait on the same context runs on its own, and the first one does not run again.
    clock.after(50, &context, [&] { ++later; });
    QTRY_COMPARE_WITH_TIMEOUT(later, 1, 5000);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(dropped, 0);
}
