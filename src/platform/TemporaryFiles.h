#pragma once

namespace platform {

// The named temporary files that exist right now, so that a signal or the
// program end removes them instead of leaving a hidden file of an export's
// size beside its target. A name is held before the file is created and
// released once the file is renamed or removed by its owner.
//
// The registry is a fixed array of slots in static storage, written and
// read with lock-free atomics only, so that a signal handler may walk it.
// An export of many tables holds a file for each until all are complete,
// so there are many slots; each holds a pointer to its path, allocated by
// hold() and freed by release(), never by the handler. It is the program's
// one piece of global mutable state besides the application object.
class TemporaryFiles {
public:
    static constexpr int kSlots = 1 << 16;

    // Holds path for removal; returns the slot, or -1 when every slot is
    // taken, the path is too long or there is no memory for it (the file is
    // then not protected).
    static int hold(const char* path) noexcept;

    // The owner renamed or removed the file: forget it. Safe with -1.
    static void release(int slot) noexcept;

    // Removes every held file. Async-signal-safe: a signal handler calls it
    // before the process ends (a second stop signal, or SIGQUIT or a crash),
    // and so does the immediate program end. Slots it emptied stay taken
    // until their owner releases them.
    static void removeAllNow() noexcept;

    // For a program without signal handlers of its own: every signal whose
    // default action ends the process (TerminationSignals::stopSignals() and
    // crashSignals(): SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, the
    // real-time signals, a crash...) removes the held files and then ends
    // the process with that signal's default action, so its status shows
    // the signal. SIGPIPE and the program's own real-time signals are left
    // alone; a signal ignored at start stays ignored.
    static void removeOnSignals();
};

}  // namespace platform
