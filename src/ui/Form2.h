#pragma once

#include <QWidget>

class QGroupBox;
class QListWidget;
class QPushButton;

namespace ui {

class WindowPointer;

// The table page: the database's tables, one to pick.
class Form2 : public QWidget {
    Q_OBJECT
public:
    explicit Form2(QWidget* parent = nullptr);

    WindowPointer& pointer() { return *pointer_; }

    QGroupBox* Frame1;
    QListWidget* List1;
    QPushButton* PushButton2;
    QPushButton* PushButton3;

private:
    WindowPointer* pointer_;
};

}  // namespace ui
