#include "jobs/Job.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <set>

namespace jobs {
namespace {

// The jobs that run now, for the program's end.
std::mutex registryMutex;
std::set<Job*>& registry() {
    static std::set<Job*> jobs;
    return jobs;
}

constexpr int kRestopIntervalMs = 100;

}  // namespace

// Asks the work to stop again and again until it returns: a wake sent as
// the work was about to wait could arrive too early.
class Job::Restopper : public QTimer {
public:
    Restopper(Job& job, std::shared_ptr<Work> work) : QTimer(&job), work_(std::move(work)) {
        connect(this, &QTimer::timeout, this, [this] { work_->stop(); });
        start(kRestopIntervalMs);
    }

private:
    std::shared_ptr<Work> work_;
};

Job::Job(std::shared_ptr<Work> work, QObject* parent)
    : QObject(parent), work_(std::move(work)), state_(std::make_shared<State>()) {}

Job::~Job() {
    cancel();
    while (!waitForWork(1000)) {
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(registryMutex);
    registry().erase(this);
}

void Job::start() {
    if (started_) return;
    started_ = true;
    running_ = true;
    {
        std::lock_guard lock(registryMutex);
        registry().insert(this);
    }
    if (cancelled_) {
        state_->interrupt.set();
        work_->stop();
    }
    starting();
    // The thread holds the work and its state by shared pointer, so what it
    // touches lives as long as it runs; the job joins it before it goes.
    thread_ = std::thread([this, work = work_, state = state_] {
        {
            db::InterruptScope scope(&state->interrupt);
            work->run();
        }
        {
            std::lock_guard lock(state->mutex);
            state->done = true;
        }
        state->returned.notify_all();
        // Queued to the job's thread; dropped with the job if it is
        // destroyed first.
        QMetaObject::invokeMethod(this, [this] { finish(); }, Qt::QueuedConnection);
    });
}

void Job::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    state_->interrupt.set();
    if (!running_) return;
    work_->stop();
    restopper_ = new Restopper(*this, work_);
}

bool Job::waitForWork(int ms) {
    if (!thread_.joinable()) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock lock(state_->mutex);
    while (!state_->done) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        state_->returned.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                            left, std::chrono::milliseconds(kRestopIntervalMs)));
        if (!state_->done && cancelled_) {
            lock.unlock();
            work_->stop();
            lock.lock();
        }
    }
    return true;
}

void Job::finish() {
    if (thread_.joinable()) thread_.join();
    delete restopper_;
    restopper_ = nullptr;
    running_ = false;
    {
        std::lock_guard lock(registryMutex);
        registry().erase(this);
    }
    deliver();
}

int Job::runningCount() {
    std::lock_guard lock(registryMutex);
    return static_cast<int>(registry().size());
}

bool Job::cancelAll(int ms) {
    std::vector<Job*> running;
    {
        std::lock_guard lock(registryMutex);
        running.assign(registry().begin(), registry().end());
    }
    for (Job* job : running) job->cancel();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    bool all = true;
    for (Job* job : running) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        all = job->waitForWork(static_cast<int>(std::max<long long>(0, left.count()))) && all;
    }
    return all;
}

}  // namespace jobs
