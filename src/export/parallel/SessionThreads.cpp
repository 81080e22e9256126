/*
 * Each worker owns a connection, an interrupt and a task deque, all guarded by one mutex and
 * condition variable shared across the pool. A worker thread sleeps until it has a task or the
 * pool is ending, runs the task with the lock released, and records the first failure any worker
 * meets. A failing worker drops its remaining tasks. wait blocks until no worker is busy or holds
 * tasks, then rethrows that first failure, which is never reset, so every later wait throws it
 * again.
 */
#include "export/parallel/SessionThreads.h"

#include "db/Connection.h"
#include "db/Errors.h"
#include "db/Interrupt.h"

namespace exporter {

struct SessionThreads::Worker {
    db::Interrupt interrupt;
    db::Connection connection;
    std::deque<Task> tasks;
    bool busy = false;
    unsigned long serverThread = 0;
};

SessionThreads::SessionThreads(int count, std::stop_token stop) : stop_(std::move(stop)) {
    for (int i = 0; i < count; ++i) workers_.push_back(std::make_unique<Worker>());
    for (auto& w : workers_) threads_.emplace_back([this, &w = *w] { run(w); });
}

SessionThreads::~SessionThreads() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        for (auto& w : workers_) w->tasks.clear();
        changed_.notify_all();
    }
    // The interrupts are set after the lock is released, ending any server wait a running task is
    // stuck in, so join does not hang on it.
    for (auto& w : workers_) w->interrupt.set();
    for (std::thread& t : threads_) t.join();
}

void SessionThreads::run(Worker& w) {
    db::InterruptScope scope(&w.interrupt);
    // A cancel ends this thread's waits as it ends the export's own.
    std::stop_callback cancel(stop_, [&w] { w.interrupt.set(); });
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return ending_ || !w.tasks.empty(); });
        if (ending_) break;
        Task task = std::move(w.tasks.front());
        w.tasks.pop_front();
        w.busy = true;
        lock.unlock();
        std::optional<core::Failure> failed;
        try {
            task(w.connection);
        } catch (const core::Failure& f) {
            failed = f;
        } catch (const std::bad_alloc&) {
            failed = core::outOfMemory();
        }
        lock.lock();
        w.busy = false;
        if (failed && !failure_) failure_ = failed;
        // Only this worker's queued tasks are dropped; the other workers keep running theirs until
        // wait sees them idle.
        if (failed) w.tasks.clear();
        changed_.notify_all();
    }
    lock.unlock();
    w.connection.Close();
}

void SessionThreads::open(const db::ConnectionParams& params, const QStringList& statements) {
    for (int i = 0; i < count(); ++i) {
        Worker& w = *workers_[static_cast<std::size_t>(i)];
        post(i, [params, statements, &w](db::Connection& c) {
            c.open(params);
            // The server id is recorded for serverThreads; it stays 0 when open fails, and
            // serverThreads skips a 0.
            w.serverThread = c.threadId();
            for (const QString& s : statements) c.send(s);
            for (qsizetype n = 0; n < statements.size(); ++n) c.skipSent();
        });
    }
    wait();
}

void SessionThreads::post(int i, Task task) {
    std::lock_guard lock(mutex_);
    workers_[static_cast<std::size_t>(i)]->tasks.push_back(std::move(task));
    changed_.notify_all();
}

void SessionThreads::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] {
        for (const auto& w : workers_)
            if (w->busy || !w->tasks.empty()) return false;
        return true;
    });
    if (failure_) throw *failure_;
}

void SessionThreads::interrupt() {
    for (auto& w : workers_) w->interrupt.set();
}

std::vector<unsigned long> SessionThreads::serverThreads() const {
    std::vector<unsigned long> ids;
    for (const auto& w : workers_)
        if (w->serverThread != 0) ids.push_back(w->serverThread);
    return ids;
}

}  // namespace exporter
