#include "ui/Form4.h"

#include "ui/Controls.h"
#include "ui/WindowPointer.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace ui {
namespace {

// The gap the frames keep between them, and the format frame's height
// (twips); the controls below the frames move down by both.
constexpr double kFrameGap = 40;
constexpr double kFormatHeight = 990;
constexpr double kFormatShift = kFormatHeight + kFrameGap;
// The row that copies the command line, added below the progress bar with
// the gap the buttons keep above the bar; the window grows by it.
constexpr double kCommandTop = 3270 + kFormatShift + 405 + 105;
constexpr double kCommandShift = 405 + 105;

}  // namespace

Form4::Form4(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form4"));
    SetUpPageWindow(*this, 5880, 3810 + kFormatShift + kCommandShift);

    Frame1 = MakeFrame(this, "Frame1", QStringLiteral("Save Output To This Text File"), {120, 120, 5640, 800});
    Text1 = MakeTextBox(Frame1, "Text1", QStringLiteral("Text1"), {240, 300, 4575, 345});
    PushButton3 = MakePushButton(Frame1, "PushButton3", QStringLiteral("..."), {4920, 300, 480, 345});
    Frame2 = MakeFrame(this, "Frame2", QStringLiteral("Separate Fields With These Character(s)"),
                       {120, 960, 5640, 800});
    Text2 = MakeTextBox(Frame2, "Text2", QStringLiteral("Text2"), {240, 300, 5160, 345});
    Frame3 = MakeFrame(this, "Frame3", QStringLiteral("First Line Options"), {120, 1800, 5640, 675});
    Check6 = MakeCheckBox(Frame3, "Check6", QStringLiteral("First line in text file will contain field names"), true,
                          {240, 300, 3975, 255});
    Frame4 = MakeFrame(this, "Frame4", QStringLiteral("Format"), {120, 1800 + 675 + kFrameGap, 5640, kFormatHeight});
    Check7 = MakeCheckBox(Frame4, "Check7", QStringLiteral("Put quotes around values that need them (CSV)"), false,
                          {240, 300, 5160, 255});
    Check8 = MakeCheckBox(Frame4, "Check8", QStringLiteral("Begin the file with a byte-order mark (for spreadsheets)"),
                          false, {240, 615, 5160, 255});
    // Everything below the frames makes room for the format frame.
    Line1 = MakeLine(this, "Line1", 120, 2640 + kFormatShift, 5760, 2640 + kFormatShift);
    PushButton2 = MakePushButton(this, "PushButton2", QStringLiteral("< Back"), {120, 2760 + kFormatShift, 2775, 405});
    PushButton4 = MakePushButton(this, "PushButton4", QStringLiteral("Finish"), {3000, 2760 + kFormatShift, 2760, 405});
    ProgressBar1 = MakeProgressBar(this, "ProgressBar1", QStringLiteral("Progress Bar"),
                                   {120, 3270 + kFormatShift, 5640, 405});
    PushButton5 = MakePushButton(this, "PushButton5", QStringLiteral("Copy Command Line"),
                                 {120, kCommandTop, 2775, 405});
    Label1 = MakeLabel(this, "Label1", QStringLiteral("-p asks for the password"), {3000, kCommandTop + 75, 2760, 255});

    SetTabOrder({PushButton2, PushButton4, PushButton5, ProgressBar1, Text1, PushButton3, Text2, Check6, Check7, Check8});
    pointer_ = new WindowPointer(*this, {Frame1, Frame2, Frame3, Frame4, Text1, Label1},
                                 {PushButton2, PushButton3, PushButton4, PushButton5});
}

}  // namespace ui
