/*
 * Waits on Qt's single-shot timer; a destroyed context cancels the call.
 */
#include "ui/Clock.h"

#include <QTimer>

namespace ui {

void TimerClock::after(int ms, QObject* context, std::function<void()> then) {
    QTimer::singleShot(ms, context, std::move(then));
}

}  // namespace ui
