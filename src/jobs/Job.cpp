#include "jobs/Job.h"

#include <chrono>

namespace jobs {

void CancelToken::setWaker(std::function<void()> waker) {
    std::lock_guard lock(mutex_);
    waker_ = std::move(waker);
}

void CancelToken::cancel() {
    source_.request_stop();
    interrupt_.set();
    std::lock_guard lock(mutex_);
    if (waker_) waker_();
}

JobBase::JobBase(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) { shared_->owner = this; }

JobBase::~JobBase() {
    cancel();
    const bool returned = waitForWork(destroyWaitMs_);
    {
        std::lock_guard lock(shared_->mutex);
        shared_->owner = nullptr;
    }
    if (!thread_.joinable()) return;
    if (returned)
        thread_.join();
    else
        thread_.detach();  // it holds its shared state; its outcome goes nowhere
}

void JobBase::start() {
    if (started_) return;
    started_ = true;
    running_ = true;
    // The thread holds the shared state, so what it touches lives as long
    // as it runs.
    thread_ = std::thread([shared = shared_] {
        {
            db::InterruptScope scope(&shared->token.interrupt());
            shared->run(shared->token);
        }
        std::lock_guard lock(shared->mutex);
        shared->done = true;
        shared->returned.notify_all();
        // Queued to the job's thread; dropped with the job if it goes first.
        if (JobBase* job = shared->owner) QMetaObject::invokeMethod(job, [job] { job->finish(); }, Qt::QueuedConnection);
    });
}

void JobBase::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    shared_->token.cancel();
}

bool JobBase::waitForWork(int ms) {
    if (!thread_.joinable()) return true;
    std::unique_lock lock(shared_->mutex);
    return shared_->returned.wait_for(lock, std::chrono::milliseconds(ms), [this] { return shared_->done; });
}

void JobBase::finish() {
    if (thread_.joinable()) thread_.join();
    running_ = false;
    emit finished();
}

}  // namespace jobs
