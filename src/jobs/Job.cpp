#include "jobs/Job.h"

#include <QTimer>

#include <chrono>

namespace jobs {
namespace {

constexpr int kRewakeIntervalMs = 100;

}  // namespace

void CancelToken::setWaker(std::function<void()> waker) {
    std::lock_guard lock(mutex_);
    waker_ = std::move(waker);
}

void CancelToken::cancel() {
    source_.request_stop();
    interrupt_.set();
    wakeAgain();
}

void CancelToken::wakeAgain() {
    std::lock_guard lock(mutex_);
    if (waker_) waker_();
}

// Wakes the cancelled work again and again until it returns.
class JobBase::Rewaker : public QTimer {
public:
    Rewaker(JobBase& job, std::shared_ptr<Shared> shared) : QTimer(&job), shared_(std::move(shared)) {
        connect(this, &QTimer::timeout, this, [this] { shared_->token.wakeAgain(); });
        start(kRewakeIntervalMs);
    }

private:
    std::shared_ptr<Shared> shared_;
};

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
    if (running_) rewaker_ = new Rewaker(*this, shared_);
}

bool JobBase::waitForWork(int ms) {
    if (!thread_.joinable()) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock lock(shared_->mutex);
    while (!shared_->done) {
        if (shared_->returned.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                                      std::chrono::milliseconds(kRewakeIntervalMs)),
                                         [this] { return shared_->done; }))
            break;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (cancelled_) {
            lock.unlock();
            shared_->token.wakeAgain();
            lock.lock();
        }
    }
    return true;
}

void JobBase::finish() {
    if (thread_.joinable()) thread_.join();
    delete rewaker_;
    rewaker_ = nullptr;
    running_ = false;
    emit finished();
}

}  // namespace jobs
