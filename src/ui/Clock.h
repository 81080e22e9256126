#pragma once

#include <QObject>

#include <functional>

namespace ui {

// Time for waits that must not hold the window up: `then` runs from the
// event loop once `ms` milliseconds have passed, unless `context` is gone
// by then. Behind an interface so tests can decide when the time is up.
class Clock {
public:
    virtual ~Clock() = default;
    virtual void after(int ms, QObject* context, std::function<void()> then) = 0;
};

// A single-shot timer of the event loop.
class TimerClock : public Clock {
public:
    void after(int ms, QObject* context, std::function<void()> then) override;
};

}  // namespace ui
