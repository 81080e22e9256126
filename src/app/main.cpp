#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Stavrix"));
    QWidget login;
    login.setObjectName(QStringLiteral("Form1"));
    login.setWindowTitle(QStringLiteral("Stavrix"));
    login.show();
    return QApplication::exec();
}
