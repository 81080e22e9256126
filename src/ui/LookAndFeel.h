#pragma once

#include <QSize>
#include <QString>

class QWidget;

namespace ui {

class WindowPointer;

// Optional files of the program folder.
inline constexpr const char* kSkinFile = "x/o.cjs";
inline constexpr const char* kHandCursorFile = "HAND-M.CUR";

// Moves the window to the middle of its whole screen (task bars not taken
// off), by its outer size with the frame; left first, then top. Nothing is
// clamped: a window larger than the screen gets a negative position.
void CenterForm(QWidget& window);
void CenterForm(QWidget& window, const QSize& screen);

// The window and its frames, labels, check boxes and option buttons (by
// kind, not by name) to the button-face colour; other controls keep theirs.
void ApplyFaceColor(QWidget& window);

// Dresses the login page when the skin file is an ordinary file in the
// program folder: the face colour as ApplyFaceColor, then the file's text as
// the page's style sheet. A file that is not style-sheet text is left out.
// Returns whether the skin file was there.
bool ApplySkin(QWidget& loginPage, const QString& programFolder);

// Gives the window the hand cursor file of the program folder as its custom
// pointer, when the file is there and readable as a cursor.
void LoadHandCursor(WindowPointer& pointer, const QString& programFolder);

}  // namespace ui
