#pragma once

#include <QThread>

#include <chrono>
#include <functional>

namespace testsupport {

// Waits for a condition that no event tells of (a row in the server's
// process list, bytes a child process has written to a file), looking
// every few milliseconds; false once `deadline` has passed. Where there is
// an event (a signal, a condition variable, a process that ends), wait on
// that instead. The one polling loop of the tests.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        QThread::msleep(5);
    }
    return true;
}

}  // namespace testsupport
