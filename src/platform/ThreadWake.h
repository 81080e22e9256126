#pragma once

#include <pthread.h>

namespace platform {

// Makes a system call that blocks another thread of this process (a write
// to a pipe that no one reads any more) return early, with EINTR or a
// short count, by sending it a signal whose handler does nothing. The
// waking thread checks its own reason to stop after each such return.
class ThreadWake {
public:
    // The signal used; it stays out of the signals that end the program.
    static int signal();
    // Installs the handler, once per process; safe to call again.
    static void install();
    static void wake(pthread_t thread);
};

}  // namespace platform
