#pragma once

#include "ui/Twips.h"

#include <QWidget>
#include <span>

namespace ui::layout {

// What a control is; each kind is made by its own function of Controls.h
// (a picture is a bare label).
enum class Kind { Frame, Label, TextBox, PasswordBox, List, PushButton, CheckBox, Grid, ProgressBar, Line, Picture };

// One control of a window's design.
struct Control {
    const char* name;
    Kind kind;
    // A frame's title, a label's, button's or check box's caption, a text
    // box's first text, a progress bar's text; "" for none.
    const char* text;
    // The frame that holds the control, "" for the window itself.
    const char* container;
    // The outer rectangle in twips, relative to the container. A line runs
    // from (left, top) by width across or height down, the other being 0,
    // and is one pixel thick.
    TwipsBox box;
    // A check box starts ticked.
    bool ticked = false;
};

// A window's design: its inner size in twips, its controls from the bottom
// of the stack to the top (a frame before what it holds) and the order in
// which Tab visits them.
struct Window {
    const char* name;
    double width;
    double height;
    std::span<const Control> controls;
    std::span<const char* const> tabOrder;
};

extern const Window kLoginPage;   // Form1
extern const Window kTablePage;   // Form2
extern const Window kFieldPage;   // Form3
extern const Window kOutputPage;  // Form4
extern const Window kSplash;      // before a picture is shown, without its border

// The control of that name; a name the design lacks is a programming error
// and ends the program.
const Control& Find(const Window& design, const char* name);

// Names the window after the design and makes its controls, named and
// placed as designed, in the tab order designed. The window's own size and
// look are the caller's.
void Build(QWidget& window, const Window& design);

// A control that Build made, as the class its kind makes; asking for one
// the window lacks, or as another class, is a programming error and ends the
// program.
[[noreturn]] void NotBuilt(const QWidget& window, const char* name);
template <class T>
T* Built(QWidget& window, const char* name) {
    T* control = window.findChild<T*>(QLatin1String(name));
    if (!control) NotBuilt(window, name);
    return control;
}

}  // namespace ui::layout
