#pragma once

#include "ui/Clock.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>
#include <QPointer>

#include <functional>
#include <vector>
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

// A clock whose waits end when the test says so: each wait is kept, with
// its length, until fire() runs it.
class ManualClock : public ui::Clock {
public:
    void after(int ms, QObject* context, std::function<void()> then) override;
    // Runs every wait begun so far, in order; false when there was none.
    bool fire();

    std::vector<int> waits;  // the length of every wait begun, in order

private:
    struct Pending {
        QPointer<QObject> context;
        std::function<void()> then;
    };
    std::vector<Pending> pending_;
};

}  // namespace uitest
