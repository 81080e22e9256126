/*
 * Turns termination signals into one call on a thread of its own, so the request to stop reaches
 * the program whatever it is blocked in. The handler only records the first signal and writes its
 * number as one byte to a pipe. A watcher thread blocks reading that pipe and passes the byte to
 * the function given to watch(), under the same mutex that stop() uses to clear it. A second
 * signal of any kind does not reach the watcher: it removes the temporary files and ends the
 * process through the signal's default action.
 */
#include "platform/TerminationSignals.h"

#include "platform/TemporaryFiles.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

// Process-wide, as the signals are: the handler can reach nothing else
// (docs/architecture.md, "State you can see").
std::atomic<int> first{0};
// [0] is read by the watcher thread, [1] is written by the handler and by stop().
int pipeEnds[2] = {-1, -1};

std::mutex callbackMutex;
std::function<void(int)> callback;
std::thread watcher;

extern "C" void onStopSignal(int signal) {
    int expected = 0;
    // Only the signal that moves the value from 0 wins. Any later one, even the same signal again,
    // takes the branch below.
    if (!first.compare_exchange_strong(expected, signal)) {
        TemporaryFiles::removeAllNow();
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
        ::raise(signal);
        // The raised signal is pending, because install() blocks every handled signal while the
        // handler runs. It ends the process with the default action as soon as this returns.
        return;
    }
    // The write can change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    // Example: SIGTERM (15) is written as byte 15, and the watcher passes 15 to the function.
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

std::vector<int> TerminationSignals::stopSignals() {
    std::vector<int> caught{SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO};
#ifdef SIGPWR
    caught.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    caught.push_back(SIGSTKFLT);
#endif
    for (int signal = SIGRTMIN + kReservedRealtimeSignals; signal <= SIGRTMAX; ++signal) caught.push_back(signal);
    return caught;
}

std::vector<int> TerminationSignals::crashSignals() {
    return {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP, SIGQUIT, SIGXCPU, SIGXFSZ};
}

void TerminationSignals::watch(std::function<void(int)> onSignal) {
    {
        std::lock_guard lock(callbackMutex);
        callback = std::move(onSignal);
    }
    // Without a pipe there is no watcher and no handler is installed, so the signals keep their
    // previous actions.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    watcher = std::thread([] {
        char byte = 0;
        // Only EINTR retries. A byte read, or any other end, goes on to the call, with 0 when
        // nothing was read.
        while (::read(pipeEnds[0], &byte, 1) < 0 && errno == EINTR) {
        }
        std::lock_guard lock(callbackMutex);
        // Runs at most once, because the thread ends after this.
        if (callback) callback(static_cast<unsigned char>(byte));
    });

    // Installed last, so a handler never writes before the pipe and the thread exist.
    install(stopSignals(), onStopSignal, 0);
}

void TerminationSignals::install(const std::vector<int>& which, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    // Every signal in the set blocks all the others, so the handlers never nest.
    for (const int signal : which) sigaddset(&action.sa_mask, signal);
    for (const int signal : which) {
        struct sigaction old {};
        // A signal whose action cannot be read is still installed.
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

void TerminationSignals::stop() {
    {
        std::lock_guard lock(callbackMutex);
        // Cleared under the mutex before the wake. A call already running finishes before this
        // lock is taken.
        callback = nullptr;
    }
    if (!watcher.joinable()) return;
    // Woken without a signal, it finds no function to call and ends.
    const char none = 0;
    // If a signal already woke the watcher, this byte is never read, and join() returns at once.
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], &none, 1);
    watcher.join();
}

int TerminationSignals::received() { return first.load(); }

}  // namespace platform
