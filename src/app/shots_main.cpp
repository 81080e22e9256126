#include "platform/Settings.h"
#include "ui/Clock.h"
#include "ui/Form1.h"
#include "ui/Form2.h"
#include "ui/Form3.h"
#include "ui/Form4.h"
#include "ui/Icon.h"
#include "ui/LookAndFeel.h"
#include "ui/Splash.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

// Saves a picture of each of the five windows into a folder, to look at
// after a change of layout: stavrix-shots [FOLDER], "shots" by default.
namespace {

bool save(QWidget& window, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const QPixmap shot = window.grab();
    if (shot.size() != window.size() || !shot.save(path)) {
        std::fprintf(stderr, "stavrix-shots: cannot save %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Ends the splash's wait at once: the picture is taken while the splash
// is up, then the wait's end hides it.
class ShotClock : public ui::Clock {
public:
    explicit ShotClock(std::function<void()> whileShown) : whileShown_(std::move(whileShown)) {}
    void after(int, QObject*, std::function<void()> then) override {
        whileShown_();
        then();
    }

private:
    std::function<void()> whileShown_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const QDir folder(args.size() > 1 ? args.at(1) : QStringLiteral("shots"));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "stavrix-shots: cannot make %s\n", qPrintable(folder.path()));
        return 1;
    }

    bool saved = true;
    ui::Form1 login;
    saved &= save(login, folder, QStringLiteral("Form1"));
    ui::Form2 tables;
    ui::Form3 fields;
    ui::Form4 output;
    for (QWidget* page : {static_cast<QWidget*>(&tables), static_cast<QWidget*>(&fields), static_cast<QWidget*>(&output)}) {
        ui::ApplyFaceColor(*page);
        saved &= save(*page, folder, page->objectName());
    }

    // The splash shows only with a picture in its folder: the program icon
    // stands in for one.
    QTemporaryDir programFolder;
    if (!QDir(programFolder.path()).mkpath(QStringLiteral("Splash")) ||
        !ui::ProgramIconImage(128).save(programFolder.filePath(QStringLiteral("Splash/welcome.png")))) {
        std::fprintf(stderr, "stavrix-shots: cannot prepare the splash picture\n");
        return 1;
    }
    QSettings store(programFolder.filePath(QStringLiteral("Stavrix.ini")), QSettings::IniFormat);
    platform::Settings settings(store);
    ui::Splash* shown = nullptr;
    ShotClock clock([&] { saved &= shown != nullptr && save(*shown, folder, QStringLiteral("Splash")); });
    ui::Splash splash(settings, programFolder.path(), clock);
    shown = &splash;
    saved &= splash.SplashShow();
    return saved ? 0 : 1;
}
