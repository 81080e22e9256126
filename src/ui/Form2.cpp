#include "ui/Form2.h"

#include "ui/Controls.h"
#include "ui/WindowPointer.h"

#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>

namespace ui {

Form2::Form2(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form2"));
    SetUpPageWindow(*this, 5880, 2640);

    Frame1 = MakeFrame(this, "Frame1", QStringLiteral("Which table do you want to export as a text file?"),
                       {120, 120, 5640, 1935});
    List1 = MakeList(Frame1, "List1", {240, 300, 5160, 1410});
    PushButton2 = MakePushButton(this, "PushButton2", QStringLiteral("< Back"), {120, 2180, 2775, 405});
    PushButton3 = MakePushButton(this, "PushButton3", QStringLiteral("Next >"), {3000, 2180, 2760, 405});

    SetTabOrder({List1, PushButton2, PushButton3});
    pointer_ = new WindowPointer(*this, {Frame1, List1}, {PushButton2, PushButton3});
}

}  // namespace ui
