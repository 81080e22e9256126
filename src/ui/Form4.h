#pragma once

#include <QWidget>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace ui {

class WindowPointer;

// The output page: output file, field separator, header option, format,
// "Finish", and the command line that does the same.
class Form4 : public QWidget {
    Q_OBJECT
public:
    explicit Form4(QWidget* parent = nullptr);

    // The export sets it busy while it runs.
    WindowPointer& pointer() { return *pointer_; }

    QGroupBox* Frame1;
    QLineEdit* Text1;
    QPushButton* PushButton3;
    QGroupBox* Frame2;
    QLineEdit* Text2;
    QGroupBox* Frame3;
    QCheckBox* Check6;
    QGroupBox* Frame4;
    QCheckBox* Check7;  // quote values that need it
    QCheckBox* Check8;  // byte-order mark
    QFrame* Line1;
    QPushButton* PushButton2;
    QPushButton* PushButton4;
    QProgressBar* ProgressBar1;
    // Below the designed page: the stavrix-export command that does what
    // the page would, and how its password is given.
    QPushButton* PushButton5;
    QLabel* Label1;

private:
    WindowPointer* pointer_;
};

}  // namespace ui
