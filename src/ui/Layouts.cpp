/*
 * Keeps each window's design as constant tables: controls placed in twips, plus a tab order, and
 * builds real widgets from them. Build walks a design's controls in order, finds each control's
 * container among the widgets already made, and hands the entry to make, which calls the
 * Controls.h factory for its kind. Build then chains the Tab order pairwise. Find reads a design
 * entry by name. NotBuilt reports a failed Built lookup. Each broken rule ends the program through
 * qFatal.
 */
#include "ui/Layouts.h"

#include "ui/Controls.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QtGlobal>
#include <cstring>

namespace ui::layout {
namespace {

using enum Kind;

// Boxes of controls whose container is Frame1 are relative to that frame, not to the window. The
// password box takes no first text.
constexpr Control kLoginControls[] = {
    {"Frame1", Frame, "MySQL Login", "", {120, 120, 7800, 2895}},
    {"Label2", Label, "Server:", "Frame1", {240, 405, 1095, 255}},
    {"Text1", TextBox, "", "Frame1", {1320, 360, 4575, 345}},
    {"Label9", Label, "Port:", "Frame1", {6000, 405, 495, 255}},
    {"Text5", TextBox, "", "Frame1", {6480, 360, 1095, 345}},
    {"Label1", Label, "Username:", "Frame1", {240, 885, 1095, 255}},
    {"Text2", TextBox, "", "Frame1", {1320, 840, 6255, 345}},
    {"Label4", Label, "Password:", "Frame1", {240, 1365, 1095, 255}},
    {"Text3", PasswordBox, "", "Frame1", {1320, 1320, 6255, 345}},
    {"Label3", Label, "Database:", "Frame1", {240, 1845, 975, 255}},
    {"Text4", TextBox, "", "Frame1", {1320, 1800, 6255, 345}},
    {"PushButton5", PushButton, "Test Connection", "Frame1", {240, 2280, 3600, 405}},
    {"PushButton2", PushButton, "Help", "Frame1", {3960, 2280, 3600, 405}},
    {"PushButton3", PushButton, "Next >", "", {120, 3150, 7800, 405}},
};
// Only the controls Tab should reach are listed; labels and the frame are left out.
constexpr const char* kLoginTabs[] = {"Text1", "Text5", "Text2", "Text3", "Text4", "PushButton5", "PushButton2",
                                      "PushButton3"};

constexpr Control kTableControls[] = {
    {"Frame1", Frame, "Which table do you want to export as a text file?", "", {120, 120, 5640, 1935}},
    {"List1", List, "", "Frame1", {240, 300, 5160, 1410}},
    {"PushButton2", PushButton, "< Back", "", {120, 2180, 2775, 405}},
    {"PushButton3", PushButton, "Next >", "", {3000, 2180, 2760, 405}},
};
constexpr const char* kTableTabs[] = {"List1", "PushButton2", "PushButton3"};

constexpr Control kFieldControls[] = {
    {"Label2", Label, " Preview:", "", {120, 120, 3855, 255}},
    {"DataGrid1", Grid, "", "", {120, 480, 5640, 1360}},
    {"Label1", Label, " Which fields would you like to export to a text file?", "", {120, 2040, 4455, 255}},
    {"List1", List, "", "", {120, 2400, 2535, 1860}},
    {"PushButton5", PushButton, ">", "", {2737, 2398, 420, 405}},
    {"PushButton6", PushButton, ">>", "", {2737, 2878, 420, 405}},
    {"PushButton7", PushButton, "<", "", {2737, 3358, 420, 405}},
    {"PushButton8", PushButton, "<<", "", {2737, 3838, 420, 405}},
    {"List2", List, "", "", {3240, 2400, 2520, 1860}},
    {"Line1", Line, "", "", {120, 4440, 5640, 0}},
    {"PushButton2", PushButton, "< Back", "", {120, 4560, 2775, 405}},
    {"PushButton3", PushButton, "Next >", "", {3000, 4560, 2760, 405}},
};
// Tab visits the controls in this order, so the four arrow buttons come after Next.
constexpr const char* kFieldTabs[] = {"List1",       "DataGrid1",   "List2",       "PushButton2", "PushButton3",
                                      "PushButton5", "PushButton6", "PushButton7", "PushButton8"};

// The gap the output page's frames keep between them, and the format
// frame's height; the controls below the frames move down by both.
constexpr double kFrameGap = 40;
// The format frame starts 40 below the first-line frame's bottom (1800+675+40 = 2515). The shift
// is 990+40 = 1030, so the line below the frames moves from 2640 to 3670.
constexpr double kFormatHeight = 990;
constexpr double kFormatShift = kFormatHeight + kFrameGap;
// The row that copies the command line, added below the progress bar with
// the gap the buttons keep above the bar; the window grows by it.
constexpr double kCommandTop = 3270 + kFormatShift + 405 + 105;
// The command row's top is 3270+1030+405+105 = 4810. The window grows by the row's 405 plus the
// 105 gap, which is 510.
constexpr double kCommandShift = 405 + 105;

// The label's top is 75 below the command row's top, half of 405−255, so it sits centred beside
// the button.
constexpr Control kOutputControls[] = {
    {"Frame1", Frame, "Save Output To This Text File", "", {120, 120, 5640, 800}},
    {"Text1", TextBox, "Text1", "Frame1", {240, 300, 4575, 345}},
    {"PushButton3", PushButton, "...", "Frame1", {4920, 300, 480, 345}},
    {"Frame2", Frame, "Separate Fields With These Character(s)", "", {120, 960, 5640, 800}},
    {"Text2", TextBox, "Text2", "Frame2", {240, 300, 5160, 345}},
    {"Frame3", Frame, "First Line Options", "", {120, 1800, 5640, 675}},
    {"Check6", CheckBox, "First line in text file will contain field names", "Frame3", {240, 300, 3975, 255}, true},
    {"Frame4", Frame, "Format", "", {120, 1800 + 675 + kFrameGap, 5640, kFormatHeight}},
    {"Check7", CheckBox, "Put quotes around values that need them (CSV)", "Frame4", {240, 300, 5160, 255}},
    {"Check8", CheckBox, "Begin the file with a byte-order mark (for spreadsheets)", "Frame4", {240, 615, 5160, 255}},
    // Everything below the frames makes room for the format frame.
    {"Line1", Line, "", "", {120, 2640 + kFormatShift, 5640, 0}},
    {"PushButton2", PushButton, "< Back", "", {120, 2760 + kFormatShift, 2775, 405}},
    {"PushButton4", PushButton, "Finish", "", {3000, 2760 + kFormatShift, 2760, 405}},
    {"ProgressBar1", ProgressBar, "Progress Bar", "", {120, 3270 + kFormatShift, 5640, 405}},
    {"PushButton5", PushButton, "Copy Command Line", "", {120, kCommandTop, 2775, 405}},
    {"Label1", Label, "-p asks for the password", "", {3000, kCommandTop + 75, 2760, 255}},
};
constexpr const char* kOutputTabs[] = {"PushButton2", "PushButton4", "PushButton5", "ProgressBar1", "Text1",
                                       "PushButton3", "Text2",       "Check6",      "Check7",       "Check8"};

// The splash as designed, before a picture sets its size: the check box
// over the picture. The border drawn over both follows the picture, so
// LayOutSplash places it.
constexpr Control kSplashControls[] = {
    {"Image1", Picture, "", "", {120, 240, 1215, 855}},
    {"Check1", CheckBox, "Hide this at next startup", "", {120, 1200, 4215, 375}},
};
// The picture takes no focus, so the check box is the only Tab stop.
constexpr const char* kSplashTabs[] = {"Check1"};

// A control's text is read as UTF-8 and its name as Latin-1. Password boxes, lists and grids get
// no text. A line becomes its two end points, (left, top) and (left+width, top+height).
QWidget* make(QWidget* parent, const Control& c) {
    const QString text = QString::fromUtf8(c.text);
    switch (c.kind) {
    case Frame: return MakeFrame(parent, c.name, text, c.box);
    case Label: return MakeLabel(parent, c.name, text, c.box);
    case TextBox: return MakeTextBox(parent, c.name, text, c.box);
    case PasswordBox: return MakePasswordBox(parent, c.name, c.box);
    case List: return MakeList(parent, c.name, c.box);
    case PushButton: return MakePushButton(parent, c.name, text, c.box);
    case CheckBox: return MakeCheckBox(parent, c.name, text, c.ticked, c.box);
    case Grid: return MakeGrid(parent, c.name, c.box);
    case ProgressBar: return MakeProgressBar(parent, c.name, text, c.box);
    case Line:
        return MakeLine(parent, c.name, c.box.left, c.box.top, c.box.left + c.box.width, c.box.top + c.box.height);
    case Picture: {
        // A picture keeps its top left corner where it is put, whatever size
        // it is given.
        auto* picture = new QLabel(parent);
        picture->setObjectName(QString::fromLatin1(c.name));
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        picture->setGeometry(TwipsRect(c.box));
        return picture;
    }
    }
    // Every listed kind returns above, so this is reached only by a value outside the enum's list.
    qFatal("a control of no known kind: %s", c.name);
}

}  // namespace

constinit const Window kLoginPage{"Form1", 8040, 3690, kLoginControls, kLoginTabs};
constinit const Window kTablePage{"Form2", 5880, 2640, kTableControls, kTableTabs};
constinit const Window kFieldPage{"Form3", 5880, 5085, kFieldControls, kFieldTabs};
// The output page's height is 3810+1030+510 = 5350 twips.
constinit const Window kOutputPage{"Form4", 5880, 3810 + kFormatShift + kCommandShift, kOutputControls, kOutputTabs};
constinit const Window kSplash{"Splash", 4560, 3030, kSplashControls, kSplashTabs};

// A linear search with strcmp. When names repeat, the first match wins.
const Control& Find(const Window& design, const char* name) {
    for (const Control& c : design.controls)
        if (std::strcmp(c.name, name) == 0) return c;
    qFatal("the design of %s has no control %s", design.name, name);
}

// The window takes the design's name, and NotBuilt's message reads that name back.
void Build(QWidget& window, const Window& design) {
    window.setObjectName(QString::fromLatin1(design.name));
    QHash<QByteArray, QWidget*> made;
    for (const Control& c : design.controls) {
        QWidget* container = &window;
        // An empty container string means the window itself.
        if (*c.container) {
            // Only controls made earlier in the list can be found, so a frame must come before
            // what it holds. Any earlier control is accepted as a container, not just frames.
            container = made.value(c.container);
            if (!container) qFatal("%s.%s lies in %s, which comes later or not at all", design.name, c.name, c.container);
        }
        // A repeated name replaces the earlier entry in the map, so later lookups reach the last
        // one made.
        made.insert(c.name, make(container, c));
    }
    QWidget* previous = nullptr;
    // Each name is linked after the one before it. The first name only starts the chain, and a
    // single-entry order sets nothing.
    for (const char* name : design.tabOrder) {
        QWidget* control = made.value(name);
        if (!control) qFatal("the tab order of %s names no control %s", design.name, name);
        if (previous) QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

void NotBuilt(const QWidget& window, const char* name) {
    qFatal("%s has no control %s of the class asked for", qPrintable(window.objectName()), name);
}

}  // namespace ui::layout
