#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QTableView;

namespace ui {

class WindowPointer;

// The field page: the preview grid, then the available and chosen fields
// with the four move buttons between them.
class Form3 : public QWidget {
    Q_OBJECT
public:
    explicit Form3(QWidget* parent = nullptr);

    WindowPointer& pointer() { return *pointer_; }

    QLabel* Label2;
    QTableView* DataGrid1;
    QLabel* Label1;
    QListWidget* List1;
    QPushButton* PushButton5;
    QPushButton* PushButton6;
    QPushButton* PushButton7;
    QPushButton* PushButton8;
    QListWidget* List2;
    QFrame* Line1;
    QPushButton* PushButton2;
    QPushButton* PushButton3;

private:
    WindowPointer* pointer_;
};

}  // namespace ui
