#pragma once

#include "ui/Clock.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QColor& colour, std::ostream* out) { *out << colour.name().toStdString(); }

namespace uitest {

// A named control of a window; fails the test when it is missing.
QWidget& control(QWidget& window, const QString& name);

// Controls that carry a name of their own (Qt's internal parts do not).
QList<QWidget*> namedControls(QWidget& window);

// Points of the window (window coordinates) where the mouse is over the
// control itself rather than over one of its named children; the window
// itself stands for its bare surface. (0, 0) is never one of them.
QList<QPoint> pointsOver(QWidget& window, QWidget& target, int count = 2);

// Moves the mouse over a point of a shown window, through the window system.
void moveMouse(QWidget& window, QPoint at);

// Shows the window and waits until it has the keyboard focus.
bool showActive(QWidget& window);

// Writes a PNG picture of the given size.
bool writePicture(const QString& path, QSize size, QColor colour = QColor(0x33, 0x66, 0x99));

// The bytes of a .cur file with one 32-bit picture of size x size pixels
// in one colour, and the given hot spot.
QByteArray cursorFile(int size, QPoint hotSpot, QColor colour);

// A clock that moves on by a fixed step at every reading, and runs a hook
// at each reading (to look at a window while it waits).
class SteppingClock : public ui::Clock {
public:
    explicit SteppingClock(qint64 step, qint64 start = 0) : now_(start), step_(step) {}
    qint64 milliseconds() override;

    int readings = 0;
    std::function<void(int reading)> onReading;

private:
    qint64 now_;
    qint64 step_;
};

}  // namespace uitest
