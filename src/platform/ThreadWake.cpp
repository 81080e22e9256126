#include "platform/ThreadWake.h"

#include <csignal>
#include <mutex>

namespace platform {
namespace {

extern "C" void ignoreWake(int) {}

}  // namespace

int ThreadWake::signal() { return SIGRTMIN + 1; }

void ThreadWake::install() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = ignoreWake;
        // No SA_RESTART: the interrupted call must return to its caller.
        action.sa_flags = 0;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal(), &action, nullptr);
    });
}

void ThreadWake::wake(pthread_t thread) {
    install();
    ::pthread_kill(thread, signal());
}

}  // namespace platform
