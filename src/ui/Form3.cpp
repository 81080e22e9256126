/*
 * Builds the field page from its layout and takes each control from the built window by name: the
 * labels, the preview grid, both lists, the line and six push buttons. The pointer object is made
 * last, once every control it is handed has been taken.
 */
#include "ui/Form3.h"

#include "ui/Controls.h"
#include "ui/Layouts.h"
#include "ui/WindowPointer.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>

namespace ui {

Form3::Form3(QWidget* parent) : QWidget(parent) {
    SetUpPageWindow(*this, layout::kFieldPage.width, layout::kFieldPage.height);
    layout::Build(*this, layout::kFieldPage);
    Label2 = layout::Built<QLabel>(*this, "Label2");
    DataGrid1 = layout::Built<QTableView>(*this, "DataGrid1");
    Label1 = layout::Built<QLabel>(*this, "Label1");
    List1 = layout::Built<QListWidget>(*this, "List1");
    PushButton5 = layout::Built<QPushButton>(*this, "PushButton5");
    PushButton6 = layout::Built<QPushButton>(*this, "PushButton6");
    PushButton7 = layout::Built<QPushButton>(*this, "PushButton7");
    PushButton8 = layout::Built<QPushButton>(*this, "PushButton8");
    List2 = layout::Built<QListWidget>(*this, "List2");
    Line1 = layout::Built<QFrame>(*this, "Line1");
    PushButton2 = layout::Built<QPushButton>(*this, "PushButton2");
    PushButton3 = layout::Built<QPushButton>(*this, "PushButton3");

    // The first list holds the labels, lists and grid, and the second all six push buttons; the
    // line is in neither.
    pointer_ = new WindowPointer(*this, {Label1, Label2, List1, List2, DataGrid1},
                                 {PushButton2, PushButton3, PushButton5, PushButton6, PushButton7, PushButton8});
}

}  // namespace ui
