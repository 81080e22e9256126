#include "db/Interrupt.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace db {
namespace {

// Per thread, because the client library's MARIADB_OPT_IO_WAIT hook, which
// waits for the socket, is a plain function without a user pointer: the
// thread doing the wait is how it finds what may interrupt it.
thread_local Interrupt* currentInterrupt = nullptr;

}  // namespace

Interrupt::Interrupt() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Interrupt::~Interrupt() {
    if (fd_ >= 0) ::close(fd_);
}

void Interrupt::set() {
    std::lock_guard lock(mutex_);
    if (set_.exchange(true, std::memory_order_acq_rel)) return;
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
    }
    if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
}

void Interrupt::watchSocket(int socket) {
    std::lock_guard lock(mutex_);
    socket_ = socket;
    if (isSet() && socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
}

void Interrupt::forgetSocket(int socket) {
    std::lock_guard lock(mutex_);
    if (socket_ == socket) socket_ = -1;
}

InterruptScope::InterruptScope(Interrupt* interrupt) : previous_(currentInterrupt) { currentInterrupt = interrupt; }

InterruptScope::~InterruptScope() { currentInterrupt = previous_; }

Interrupt* InterruptScope::current() { return currentInterrupt; }

}  // namespace db
