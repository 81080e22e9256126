/*
 * Saves a PNG picture of every window, the splash and the program icon at each size into the
 * folder named by STAVRIX_SHOTS_DIR, so a person can look at them. Each capture also checks that
 * the grabbed image has the window's size and that saving succeeds. The splash needs a program
 * folder of its own, so the test builds one in a temporary directory, with the icon as its picture
 * and a stepping clock to time the capture.
 */
#include "shell/Settings.h"
#include "ui/Form1.h"
#include "ui/Form2.h"
#include "ui/Form3.h"
#include "ui/Form4.h"
#include "ui/Icon.h"
#include "ui/LookAndFeel.h"
#include "ui/Splash.h"
#include "ui/UiSupport.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Pictures of the five windows for a person to look at, in the build folder.
namespace {

// Fixed at build time; the test creates the folder if it does not exist.
const QString kShots = QStringLiteral(STAVRIX_SHOTS_DIR);

void save(QWidget& window, const QString& name) {
    const QPixmap shot = window.grab();
    EXPECT_EQ(shot.size(), window.size()) << name.toStdString();
    EXPECT_TRUE(shot.save(QDir(kShots).filePath(name + QStringLiteral(".png")))) << name.toStdString();
}

}  // namespace

TEST(Shots, EveryWindowIsSavedAsAPicture) {
    ASSERT_TRUE(QDir().mkpath(kShots));
    ui::Form1 login;
    save(login, QStringLiteral("Form1"));
    ui::Form2 tables;
    ui::Form3 fields;
    ui::Form4 output;
    for (QWidget* page : {static_cast<QWidget*>(&tables), static_cast<QWidget*>(&fields), static_cast<QWidget*>(&output)}) {
        // The three pages get the face colour before they are captured; Form1 is captured as it is
        // built.
        ui::ApplyFaceColor(*page);
        save(*page, page->objectName());
    }

    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Splash")));
    // A picture in the Splash folder is what lets the splash appear, so the 128-pixel program icon
    // serves as that picture.
    ASSERT_TRUE(ui::ProgramIconImage(128).save(folder.filePath(QStringLiteral("Splash/welcome.png"))));
    QSettings store(folder.filePath(QStringLiteral("Stavrix.ini")), QSettings::IniFormat);
    shell::Settings settings(store);
    uitest::SteppingClock clock(1000);
    ui::Splash splash(settings, folder.path(), clock);
    clock.onReading = [&](int reading) {
        // The splash is grabbed from the clock's callback at its second reading, so the picture
        // shows it while SplashShow is still running.
        if (reading == 2) save(splash, QStringLiteral("Splash"));
    };
    EXPECT_TRUE(splash.SplashShow());

    for (int size : ui::kIconSizes)
        EXPECT_TRUE(ui::ProgramIconImage(size).save(QDir(kShots).filePath(QStringLiteral("icon-%1.png").arg(size))));
}
