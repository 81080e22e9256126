#include "platform/TemporaryFiles.h"

#include "platform/TerminationSignals.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <new>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// Free -> Writing -> Held by hold(); Held -> Removing -> Removed by
// removeAllNow(); Held or Removed -> Writing -> Free by release(), which
// frees the path while the slot reads Writing. A signal handler only ever
// reads a path whose slot it moved to Removing itself.
enum SlotState : int { Free, Writing, Held, Removing, Removed };

struct Slot {
    std::atomic<int> state{Free};
    char* path = nullptr;
};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only use lock-free atomics");

Slot registry[TemporaryFiles::kSlots];
// One past the highest slot ever taken: the handler walks no further, so
// it does not read through the whole array for the few files of one export.
std::atomic<int> slotsUsed{0};
// Where hold() starts to look: below it every slot was taken when it last
// looked, so holding many files does not search the taken ones each time.
std::atomic<int> firstFree{0};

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
    char* copy = new (std::nothrow) char[length + 1];
    if (copy == nullptr) return -1;
    std::memcpy(copy, path, length + 1);
    const int start = firstFree.load(std::memory_order_relaxed);
    for (int n = 0; n < kSlots; ++n) {
        const int i = (start + n) % kSlots;
        int expected = Free;
        if (registry[i].state.load(std::memory_order_relaxed) != Free ||
            !registry[i].state.compare_exchange_strong(expected, Writing, std::memory_order_acquire))
            continue;
        registry[i].path = copy;
        int used = slotsUsed.load(std::memory_order_relaxed);
        while (used <= i && !slotsUsed.compare_exchange_weak(used, i + 1, std::memory_order_relaxed)) {
        }
        registry[i].state.store(Held, std::memory_order_release);
        firstFree.store(i + 1, std::memory_order_relaxed);
        return i;
    }
    delete[] copy;
    return -1;
}

void TemporaryFiles::release(int slot) noexcept {
    if (slot < 0 || slot >= kSlots) return;
    std::atomic<int>& state = registry[slot].state;
    for (;;) {
        int current = state.load(std::memory_order_acquire);
        // Removing: a handler on another thread is removing the file, and
        // the process ends as soon as it has; the slot is its to the end.
        if (current == Free || current == Removing) return;
        if (state.compare_exchange_weak(current, Writing, std::memory_order_acquire)) break;
    }
    // Writing: no handler reads the path now.
    delete[] registry[slot].path;
    registry[slot].path = nullptr;
    state.store(Free, std::memory_order_release);
    int first = firstFree.load(std::memory_order_relaxed);
    while (slot < first && !firstFree.compare_exchange_weak(first, slot, std::memory_order_relaxed)) {
    }
}

void TemporaryFiles::removeAllNow() noexcept {
    const int used = slotsUsed.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i) {
        Slot& slot = registry[i];
        int expected = Held;
        if (!slot.state.compare_exchange_strong(expected, Removing, std::memory_order_acquire)) continue;
        ::unlink(slot.path);
        slot.state.store(Removed, std::memory_order_release);
    }
}

void TemporaryFiles::removeOnSignals() {
    std::vector<int> caught = TerminationSignals::stopSignals();
    for (const int signal : TerminationSignals::crashSignals()) caught.push_back(signal);
    // One clean-up at a time; SA_RESETHAND puts the default action back for
    // the signal raised again.
    TerminationSignals::install(caught, removeAndEnd, SA_RESETHAND);
}

}  // namespace platform
