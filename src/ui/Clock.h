#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

namespace ui {

// A time source for waits, in milliseconds from any fixed start. Behind an
// interface so tests can step it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 milliseconds() = 0;
};

// A clock that only runs forwards: a wait across midnight or a change of the
// system time still ends on time.
class MonotonicClock : public Clock {
public:
    MonotonicClock();
    qint64 milliseconds() override;

private:
    QElapsedTimer timer_;
};

// Returns once the given number of seconds has passed on the clock, letting
// window events run all the while. Zero, negative or not-a-number: at once.
void WaitSeconds(double seconds, Clock& clock);

}  // namespace ui
