#pragma once

#include "ui/Twips.h"

#include <QFont>
#include <QString>
#include <initializer_list>

class QCheckBox;
class QColor;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableView;
class QWidget;

namespace ui {

// Labels, frames, boxes, lists, check boxes and the grid.
QFont ControlFont();
// Push buttons.
QFont ButtonFont();

// Paints the widget's own background in the colour (windows, frames, labels,
// check boxes).
void SetBackColour(QWidget& widget, const QColor& colour);

// A wizard page as designed: fixed inner size, a title bar with close and
// minimise boxes but no maximise, the caption "Stavrix", the program icon
// and a white background.
void SetUpPageWindow(QWidget& window, double widthTwips, double heightTwips);

// Controls as designed: named after the control, placed in twips relative
// to their container, in their font, frames, labels and check boxes white.
QGroupBox* MakeFrame(QWidget* parent, const char* name, const QString& title, const TwipsBox& box);
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const TwipsBox& box);
QLineEdit* MakeTextBox(QWidget* parent, const char* name, const QString& text, const TwipsBox& box);
// A text box that shows one "*" for every character.
QLineEdit* MakePasswordBox(QWidget* parent, const char* name, const TwipsBox& box);
QListWidget* MakeList(QWidget* parent, const char* name, const TwipsBox& box);
QPushButton* MakePushButton(QWidget* parent, const char* name, const QString& text, const TwipsBox& box);
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& text, bool ticked,
                        const TwipsBox& box);
QTableView* MakeGrid(QWidget* parent, const char* name, const TwipsBox& box);
QProgressBar* MakeProgressBar(QWidget* parent, const char* name, const QString& text, const TwipsBox& box);

// A one-pixel line in the window-text colour from one point to another
// (twips); only horizontal and vertical lines occur.
QFrame* MakeLine(QWidget* parent, const char* name, double x1, double y1, double x2, double y2);
void PlaceLine(QFrame& line, double x1, double y1, double x2, double y2);

// Keyboard focus visits the controls in the order given.
void SetTabOrder(std::initializer_list<QWidget*> controls);

}  // namespace ui
