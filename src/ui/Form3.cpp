#include "ui/Form3.h"

#include "ui/Controls.h"
#include "ui/WindowPointer.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>

namespace ui {

Form3::Form3(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form3"));
    SetUpPageWindow(*this, 5880, 5085);

    Label2 = MakeLabel(this, "Label2", QStringLiteral(" Preview:"), {120, 120, 3855, 255});
    DataGrid1 = MakeGrid(this, "DataGrid1", {120, 480, 5640, 1360});
    Label1 = MakeLabel(this, "Label1", QStringLiteral(" Which fields would you like to export to a text file?"),
                       {120, 2040, 4455, 255});
    List1 = MakeList(this, "List1", {120, 2400, 2535, 1860});
    PushButton5 = MakePushButton(this, "PushButton5", QStringLiteral(">"), {2737, 2398, 420, 405});
    PushButton6 = MakePushButton(this, "PushButton6", QStringLiteral(">>"), {2737, 2878, 420, 405});
    PushButton7 = MakePushButton(this, "PushButton7", QStringLiteral("<"), {2737, 3358, 420, 405});
    PushButton8 = MakePushButton(this, "PushButton8", QStringLiteral("<<"), {2737, 3838, 420, 405});
    List2 = MakeList(this, "List2", {3240, 2400, 2520, 1860});
    Line1 = MakeLine(this, "Line1", 120, 4440, 5760, 4440);
    PushButton2 = MakePushButton(this, "PushButton2", QStringLiteral("< Back"), {120, 4560, 2775, 405});
    PushButton3 = MakePushButton(this, "PushButton3", QStringLiteral("Next >"), {3000, 4560, 2760, 405});

    SetTabOrder({List1, DataGrid1, List2, PushButton2, PushButton3, PushButton5, PushButton6, PushButton7,
                 PushButton8});
    pointer_ = new WindowPointer(*this, {Label1, Label2, List1, List2, DataGrid1},
                                 {PushButton2, PushButton3, PushButton5, PushButton6, PushButton7, PushButton8});
}

}  // namespace ui
