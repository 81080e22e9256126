/*
 * Lets the user-interface thread wait for work running on a worker thread while it keeps
 * processing events. runOffThreadUnless can also stop waiting when a Cancellation fires. Each wait
 * shares a Waiter with the worker and with the Cancellation. Whichever side ends the wait sets
 * over, quits the event loop through a queued call, and wakes the condition variable. A shared
 * state flag decides whether the worker finished or was given up, and abandoned counts the
 * given-up jobs still running.
 */
#include "shell/Blocking.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace shell {

// One wait of runOffThreadUnless: ended by the job's end or a cancel.
struct Cancellation::Waiter {
    std::mutex mutex;
    std::condition_variable woken;
    bool over = false;
    QEventLoop* loop = nullptr;

    void wake() {
        std::lock_guard lock(mutex);
        over = true;
        // Queued, so the quit runs on the loop's thread even when this is called from the worker.
        // If it is posted before exec() starts, exec() still processes it.
        if (loop != nullptr) QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
        woken.notify_all();
    }
};

Cancellation::Cancellation() = default;
Cancellation::~Cancellation() = default;

void Cancellation::cancel() {
    std::lock_guard lock(mutex_);
    // Only the first cancel runs the interrupt and the wake.
    if (flag_.exchange(true, std::memory_order_acq_rel)) return;
    if (interrupt_) interrupt_();
    if (waiter_) waiter_->wake();
}

bool Cancellation::setInterrupt(std::function<void()> interrupt) {
    std::lock_guard lock(mutex_);
    // Checked under the same mutex as cancel(), so an interrupt is either refused or run by a
    // later cancel.
    if (cancelled()) return false;
    interrupt_ = std::move(interrupt);
    return true;
}

void Cancellation::clearInterrupt() {
    std::lock_guard lock(mutex_);
    interrupt_ = nullptr;
}

void Cancellation::attach(const std::shared_ptr<Waiter>& waiter) {
    std::lock_guard lock(mutex_);
    waiter_ = waiter;
    // Covers a cancel that came between the check at the start of runOffThreadUnless and this
    // attach.
    if (cancelled()) waiter->wake();
}

void Cancellation::detach() {
    std::lock_guard lock(mutex_);
    waiter_.reset();
}

namespace {
std::atomic<int> abandoned{0};
enum JobState : int { Running, Finished, GivenUp };
}  // namespace

int unfinishedJobs() { return abandoned.load(); }

bool runOffThreadUnless(std::function<void()> job, Cancellation& cancellation) {
    if (cancellation.cancelled()) return false;
    auto waiter = std::make_shared<Cancellation::Waiter>();
    auto state = std::make_shared<std::atomic<int>>(Running);
    QCoreApplication* app = QCoreApplication::instance();
    const bool withEvents = app != nullptr && QThread::currentThread() == app->thread();
    QEventLoop* loop = withEvents ? new QEventLoop : nullptr;
    waiter->loop = loop;

    std::thread([waiter, state, job = std::move(job)] {
        job();
        if (state->exchange(Finished) == GivenUp) --abandoned;
        waiter->wake();
    }).detach();
    cancellation.attach(waiter);

    std::unique_lock lock(waiter->mutex);
    while (!waiter->over) {
        if (loop == nullptr) {
            waiter->woken.wait(lock);
            continue;
        }
        lock.unlock();
        // Runs with the mutex released, because wake() takes it.
        loop->exec(QEventLoop::AllEvents);
        lock.lock();
    }
    // Cleared under the lock before the delete, so a worker that finishes later posts nothing to a
    // destroyed loop.
    waiter->loop = nullptr;
    lock.unlock();
    cancellation.detach();
    delete loop;
    // Counted before the exchange, so the worker's decrement for a given-up job never comes first.
    ++abandoned;
    int expected = Running;
    if (state->compare_exchange_strong(expected, GivenUp)) return false;
    --abandoned;  // it finished after all
    return true;
}

namespace detail {

void runOffThread(std::function<void()> job) {
    QCoreApplication* app = QCoreApplication::instance();
    // There is no event loop to keep running here, so the job runs in place.
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        job();
        return;
    }

    struct Shared {
        std::mutex mutex;
        bool done = false;
        QEventLoop* loop = nullptr;
    };
    auto shared = std::make_shared<Shared>();
    QEventLoop loop;
    shared->loop = &loop;

    // Detached: if the program ends while the call is blocked, nothing waits
    // for it. The shared block outlives whichever side finishes last.
    std::thread([shared, job = std::move(job)] {
        job();
        std::lock_guard lock(shared->mutex);
        shared->done = true;
        if (shared->loop != nullptr) {
            QMetaObject::invokeMethod(shared->loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
    }).detach();

    for (;;) {
        {
            std::lock_guard lock(shared->mutex);
            if (shared->done) {
                // Cleared before the stack loop is destroyed, so the worker never posts to it.
                shared->loop = nullptr;
                break;
            }
        }
        // An exit request from elsewhere must not end the wait early: the
        // caller's locals are still in use by the worker.
        loop.exec(QEventLoop::AllEvents);
    }
}

}  // namespace detail
}  // namespace shell
