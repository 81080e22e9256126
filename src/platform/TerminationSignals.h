#pragma once

#include <functional>
#include <vector>

namespace platform {

// Every signal whose default action ends the process without a core file,
// as a request to stop: SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM, the
// real-time signals and the others (see stopSignals()). The first one calls
// the watcher's function on a thread of its own, so it arrives whatever the
// program is waiting for; a second one removes the held temporary files
// (platform::TemporaryFiles) and ends the process as the signal's default
// action would. A signal the caller chose to ignore (nohup) stays ignored.
// With platform::TemporaryFiles it is the program's process-wide state, as
// signals are process-wide (docs/architecture.md, "State you can see").
class TerminationSignals {
public:
    // SIGRTMIN up to SIGRTMIN + kReservedRealtimeSignals - 1 are the
    // program's own (one interrupts its worker threads), never handled here.
    static constexpr int kReservedRealtimeSignals = 4;

    // The signals watch() handles: those that end the process by default,
    // less SIGPIPE (a reader gone is a write failure, handled where written),
    // the reserved real-time ones and the crash signals.
    static std::vector<int> stopSignals();
    // The signals that end the process by default with a core file: a crash
    // (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP), SIGQUIT,
    // SIGXCPU and SIGXFSZ.
    static std::vector<int> crashSignals();
    // Installs `handler` for every one of `which` but those ignored at
    // start (nohup, a background job), each blocking all of them while it
    // runs, with the given sigaction flags.
    static void install(const std::vector<int>& which, void (*handler)(int), int flags);

    // From now on until stop(); call once.
    static void watch(std::function<void(int signal)> onSignal);
    // The function is not called any more once this returns, and the
    // thread that called it has ended.
    static void stop();
    // The first signal received, or 0.
    static int received();
};

}  // namespace platform
