#pragma once

#include <atomic>
#include <mutex>

namespace db {

// A request to stop the database work of one thread, made from any thread.
// Once set, every wait of the database library on a connection of that
// thread returns at once with an error (connecting, reading, writing), and
// the link of the connection in use is shut down, so that a read the
// library does not wait for itself (a TLS read) returns too. Cannot be
// cleared: one interrupt serves one piece of work.
class Interrupt {
public:
    Interrupt();
    ~Interrupt();
    Interrupt(const Interrupt&) = delete;
    Interrupt& operator=(const Interrupt&) = delete;

    void set();
    bool isSet() const { return set_.load(std::memory_order_acquire); }

    // Readable once set, for waits that poll it beside their own descriptor.
    int descriptor() const { return fd_; }

    // The link a connection of the interrupted thread uses right now.
    void watchSocket(int socket);
    void forgetSocket(int socket);

private:
    int fd_ = -1;
    std::atomic<bool> set_{false};
    std::mutex mutex_;
    int socket_ = -1;
};

// Makes the calling thread's connections wait through `interrupt` while the
// scope lasts; nullptr makes them uninterruptible again (a connection that
// must still run after a cancel, such as the one that stops the server's
// statement).
class InterruptScope {
public:
    explicit InterruptScope(Interrupt* interrupt);
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

    // The calling thread's interrupt, or nullptr.
    static Interrupt* current();

private:
    Interrupt* previous_;
};

}  // namespace db
