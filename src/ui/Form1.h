#pragma once

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

class WindowPointer;

// The login page: server, port, user name, password and database, with
// "Test Connection", "Help" and "Next >".
class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);

    WindowPointer& pointer() { return *pointer_; }

    QGroupBox* Frame1;
    QLabel* Label2;
    QLineEdit* Text1;
    QLabel* Label9;
    QLineEdit* Text5;
    QLabel* Label1;
    QLineEdit* Text2;
    QLabel* Label4;
    QLineEdit* Text3;
    QLabel* Label3;
    QLineEdit* Text4;
    QPushButton* PushButton5;
    QPushButton* PushButton2;
    QPushButton* PushButton3;

private:
    WindowPointer* pointer_;
};

}  // namespace ui
