/*
 * Builds the output page from its layout and takes each control from the built window by name:
 * four frames, two text boxes, three check boxes, the line, the progress bar, a label and four
 * push buttons. The pointer object is made last, after every control it is handed has been taken.
 */
#include "ui/Form4.h"

#include "ui/Controls.h"
#include "ui/Layouts.h"
#include "ui/WindowPointer.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace ui {

Form4::Form4(QWidget* parent) : QWidget(parent) {
    SetUpPageWindow(*this, layout::kOutputPage.width, layout::kOutputPage.height);
    layout::Build(*this, layout::kOutputPage);
    Frame1 = layout::Built<QGroupBox>(*this, "Frame1");
    Text1 = layout::Built<QLineEdit>(*this, "Text1");
    PushButton3 = layout::Built<QPushButton>(*this, "PushButton3");
    Frame2 = layout::Built<QGroupBox>(*this, "Frame2");
    Text2 = layout::Built<QLineEdit>(*this, "Text2");
    Frame3 = layout::Built<QGroupBox>(*this, "Frame3");
    Check6 = layout::Built<QCheckBox>(*this, "Check6");
    Frame4 = layout::Built<QGroupBox>(*this, "Frame4");
    Check7 = layout::Built<QCheckBox>(*this, "Check7");
    Check8 = layout::Built<QCheckBox>(*this, "Check8");
    Line1 = layout::Built<QFrame>(*this, "Line1");
    PushButton2 = layout::Built<QPushButton>(*this, "PushButton2");
    PushButton4 = layout::Built<QPushButton>(*this, "PushButton4");
    ProgressBar1 = layout::Built<QProgressBar>(*this, "ProgressBar1");
    PushButton5 = layout::Built<QPushButton>(*this, "PushButton5");
    Label1 = layout::Built<QLabel>(*this, "Label1");

    // Its first list holds the frames, Text1 and Label1; the second holds every push button,
    // PushButton5 included.
    pointer_ = new WindowPointer(*this, {Frame1, Frame2, Frame3, Frame4, Text1, Label1},
                                 {PushButton2, PushButton3, PushButton4, PushButton5});
}

}  // namespace ui
