/*
 * Builds the login page: the window is set up at the layout's size, the layout is built into it,
 * and each control is then taken from the window by its name into the page's fields. The pointer
 * object comes last, since it is handed the frame, text boxes and push buttons just taken.
 */
#include "ui/Form1.h"

#include "ui/Controls.h"
#include "ui/Layouts.h"
#include "ui/WindowPointer.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ui {

Form1::Form1(QWidget* parent) : QWidget(parent) {
    SetUpPageWindow(*this, layout::kLoginPage.width, layout::kLoginPage.height);
    layout::Build(*this, layout::kLoginPage);
    Frame1 = layout::Built<QGroupBox>(*this, "Frame1");
    Label2 = layout::Built<QLabel>(*this, "Label2");
    Text1 = layout::Built<QLineEdit>(*this, "Text1");
    Label9 = layout::Built<QLabel>(*this, "Label9");
    Text5 = layout::Built<QLineEdit>(*this, "Text5");
    Label1 = layout::Built<QLabel>(*this, "Label1");
    Text2 = layout::Built<QLineEdit>(*this, "Text2");
    Label4 = layout::Built<QLabel>(*this, "Label4");
    Text3 = layout::Built<QLineEdit>(*this, "Text3");
    Label3 = layout::Built<QLabel>(*this, "Label3");
    Text4 = layout::Built<QLineEdit>(*this, "Text4");
    PushButton5 = layout::Built<QPushButton>(*this, "PushButton5");
    PushButton2 = layout::Built<QPushButton>(*this, "PushButton2");
    PushButton3 = layout::Built<QPushButton>(*this, "PushButton3");

    // Its first list holds the frame and text boxes, and its second all three buttons.
    pointer_ = new WindowPointer(*this, {Frame1, Text1, Text2, Text3, Text4},
                                 {PushButton5, PushButton2, PushButton3});
}

}  // namespace ui
