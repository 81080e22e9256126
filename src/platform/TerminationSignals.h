#pragma once

#include <functional>

namespace platform {

// SIGINT, SIGTERM and SIGHUP as a request to stop. The first one calls the
// watcher's function on a thread of its own, so it arrives whatever the
// program is waiting for; a second one removes the held temporary files
// (platform::TemporaryFiles) and ends the process as the signal's default
// action would. A signal the caller chose to ignore (nohup) stays ignored.
class TerminationSignals {
public:
    // From now on until stop(); call once.
    static void watch(std::function<void(int signal)> onSignal);
    // The function is not called any more once this returns.
    static void stop();
    // The first signal received, or 0.
    static int received();
};

}  // namespace platform
