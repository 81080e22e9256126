#pragma once

#include "db/Interrupt.h"

#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace jobs {

// What a job's work is given to stop early. Once cancelled, every wait of
// the work's connections ends at once (its interrupt), its stop token says
// so, and the waker it set wakes what neither reaches (a write into a pipe
// that takes no more bytes).
class CancelToken {
public:
    bool cancelled() const { return source_.stop_requested(); }
    std::stop_token stopToken() const { return source_.get_token(); }
    db::Interrupt& interrupt() { return interrupt_; }
    // Called from the cancelling thread when the job is cancelled.
    void setWaker(std::function<void()> waker);

    void cancel();

private:
    std::stop_source source_;
    db::Interrupt interrupt_;
    std::mutex mutex_;
    std::function<void()> waker_;
};

// Server work started from a window, run off its thread: start() runs it on
// a thread the job owns, and the outcome arrives exactly once, as
// `finished`, on the thread that made the job. The window's thread never
// waits for the work. cancel() makes the work return soon. Destroying a
// running job cancels it and waits a bounded time for its thread; work that
// still has not returned is left to end on its own, holding what it uses,
// and delivers nothing.
class JobBase : public QObject {
    Q_OBJECT
public:
    ~JobBase() override;

    void start();
    void cancel();
    // Started, and its outcome not delivered yet.
    bool isRunning() const { return running_; }
    bool isCancelled() const { return cancelled_; }
    // Waits up to `ms` for the work to return; true when it has (or never
    // ran). The outcome is still delivered by the event loop.
    bool waitForWork(int ms);

    // How long a destroyed job waits for its work; 20 s unless set.
    void setDestroyWait(int ms) { destroyWaitMs_ = ms; }

signals:
    // Exactly once, after the work returned: the result is ready.
    void finished();

protected:
    struct Shared {
        CancelToken token;
        std::mutex mutex;
        std::condition_variable returned;
        bool done = false;
        JobBase* owner = nullptr;               // null once the job is gone
        std::function<void(CancelToken&)> run;  // the work, storing its result
    };

    explicit JobBase(QObject* parent);
    Shared& shared() { return *shared_; }

private:
    void finish();

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    bool started_ = false;
    bool running_ = false;
    bool cancelled_ = false;
    int destroyWaitMs_ = 20'000;
};

// A job whose work is a callable taking the cancel token and returning a
// Result; the work owns everything it reads (capture by value), so nothing
// it touches belongs to the window.
template <class Result>
class Job final : public JobBase {
public:
    using Work = std::function<Result(CancelToken&)>;

    explicit Job(Work work, QObject* parent = nullptr) : JobBase(parent), result_(std::make_shared<Slot>()) {
        shared().run = [work = std::move(work), slot = result_](CancelToken& token) { slot->value = work(token); };
    }

    // Valid once `finished` has come.
    const Result& result() const { return *result_->value; }

    // Calls `handle` with the result when it comes, on this job's thread,
    // while `context` lives.
    template <class F>
    void onFinished(QObject* context, F handle) {
        connect(this, &JobBase::finished, context, [this, handle] { handle(result()); });
    }

private:
    struct Slot {
        std::optional<Result> value;
    };
    std::shared_ptr<Slot> result_;
};

}  // namespace jobs
