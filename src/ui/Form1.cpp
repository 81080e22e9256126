#include "ui/Form1.h"

#include "ui/Controls.h"
#include "ui/WindowPointer.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ui {

Form1::Form1(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    SetUpPageWindow(*this, 8040, 3690);

    Frame1 = MakeFrame(this, "Frame1", QStringLiteral("MySQL Login"), {120, 120, 7800, 2895});
    Label2 = MakeLabel(Frame1, "Label2", QStringLiteral("Server:"), {240, 405, 1095, 255});
    Text1 = MakeTextBox(Frame1, "Text1", QString(), {1320, 360, 4575, 345});
    Label9 = MakeLabel(Frame1, "Label9", QStringLiteral("Port:"), {6000, 405, 495, 255});
    Text5 = MakeTextBox(Frame1, "Text5", QString(), {6480, 360, 1095, 345});
    Label1 = MakeLabel(Frame1, "Label1", QStringLiteral("Username:"), {240, 885, 1095, 255});
    Text2 = MakeTextBox(Frame1, "Text2", QString(), {1320, 840, 6255, 345});
    Label4 = MakeLabel(Frame1, "Label4", QStringLiteral("Password:"), {240, 1365, 1095, 255});
    Text3 = MakePasswordBox(Frame1, "Text3", {1320, 1320, 6255, 345});
    Label3 = MakeLabel(Frame1, "Label3", QStringLiteral("Database:"), {240, 1845, 975, 255});
    Text4 = MakeTextBox(Frame1, "Text4", QString(), {1320, 1800, 6255, 345});
    PushButton5 = MakePushButton(Frame1, "PushButton5", QStringLiteral("Test Connection"), {240, 2280, 3600, 405});
    PushButton2 = MakePushButton(Frame1, "PushButton2", QStringLiteral("Help"), {3960, 2280, 3600, 405});
    PushButton3 = MakePushButton(this, "PushButton3", QStringLiteral("Next >"), {120, 3150, 7800, 405});

    SetTabOrder({Text1, Text5, Text2, Text3, Text4, PushButton5, PushButton2, PushButton3});
    pointer_ = new WindowPointer(*this, {Frame1, Text1, Text2, Text3, Text4},
                                 {PushButton5, PushButton2, PushButton3});
}

}  // namespace ui
