#include "shell/Helpers.h"
#include "shell/Settings.h"
#include "ui/Clock.h"
#include "ui/Form1.h"
#include "ui/Icon.h"
#include "ui/LookAndFeel.h"
#include "ui/Splash.h"

#include <QApplication>
#include <QSettings>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Stavrix"));
    const QString folder = shell::ProgramFolder();
    auto store = shell::Settings::openUserStore();
    shell::Settings settings(*store);

    ui::Form1 login;
    ui::ApplySkin(login, folder);
    ui::CenterForm(login);
    login.setWindowTitle(QStringLiteral("Stavrix"));
    login.setWindowIcon(ui::ProgramIcon());

    ui::MonotonicClock clock;
    ui::Splash splash(settings, folder, clock);
    splash.SplashShow();
    ui::LoadHandCursor(login.pointer(), folder);

    login.show();
    return QApplication::exec();
}
