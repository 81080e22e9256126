#include "ui/Clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace ui {
namespace {

// The waiting loop sleeps until an event arrives; this tick wakes it often
// enough to notice the end of the wait.
constexpr int kTickMilliseconds = 20;

}  // namespace

MonotonicClock::MonotonicClock() { timer_.start(); }

qint64 MonotonicClock::milliseconds() { return timer_.elapsed(); }

void WaitSeconds(double seconds, Clock& clock) {
    const qint64 start = clock.milliseconds();
    const double span = seconds * 1000.0;
    QTimer tick;
    tick.start(kTickMilliseconds);
    while (static_cast<double>(clock.milliseconds() - start) < span)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace ui
