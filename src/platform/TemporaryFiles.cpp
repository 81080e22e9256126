#include "platform/TemporaryFiles.h"

#include "platform/TerminationSignals.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// Free -> Writing -> Held by hold(); Held -> Removing -> Removed by
// removeAllNow(); Held or Removed -> Free by release(). A signal handler
// only ever reads a path whose slot it moved to Removing itself.
enum SlotState : int { Free, Writing, Held, Removing, Removed };

struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only use lock-free atomics");

Slot registry[TemporaryFiles::kSlots];

extern "C" void removeAndEnd(int signal) {
    TemporaryFiles::removeAllNow();
    // SA_RESETHAND put back the default action: raised again, the signal
    // ends the process as soon as this handler returns.
    ::raise(signal);
}

}  // namespace

int TemporaryFiles::hold(const char* path) noexcept {
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (!registry[i].state.compare_exchange_strong(expected, Writing, std::memory_order_acquire)) continue;
        std::memcpy(registry[i].path, path, length + 1);
        registry[i].state.store(Held, std::memory_order_release);
        return i;
    }
    return -1;
}

void TemporaryFiles::release(int slot) noexcept {
    if (slot < 0 || slot >= kSlots) return;
    std::atomic<int>& state = registry[slot].state;
    for (;;) {
        int current = state.load(std::memory_order_acquire);
        if (current == Removing) {
            // A handler on another thread is removing the file; the
            // process ends right after.
            ::sched_yield();
            continue;
        }
        if (state.compare_exchange_weak(current, Free, std::memory_order_release)) return;
    }
}

void TemporaryFiles::removeAllNow() noexcept {
    for (Slot& slot : registry) {
        int expected = Held;
        if (!slot.state.compare_exchange_strong(expected, Removing, std::memory_order_acquire)) continue;
        ::unlink(slot.path);
        slot.state.store(Removed, std::memory_order_release);
    }
}

void TemporaryFiles::removeOnSignals() {
    std::vector<int> signals = TerminationSignals::stopSignals();
    for (const int signal : TerminationSignals::crashSignals()) signals.push_back(signal);
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    action.sa_flags = SA_RESETHAND;
    // One clean-up at a time: the other ending signals wait for it.
    sigemptyset(&action.sa_mask);
    for (const int signal : signals) sigaddset(&action.sa_mask, signal);
    for (const int signal : signals) {
        struct sigaction old {};
        // A signal the caller chose to ignore (nohup, a background job)
        // stays ignored.
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace platform
