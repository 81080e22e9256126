#pragma once

#include "db/Interrupt.h"

#include <QObject>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace jobs {

// Server work started from a window, run off its thread. The request is
// copied in when the job is made; start() runs the work on a thread the
// job owns; the outcome arrives exactly once, on the thread that made the
// job, through the concrete job's `finished` signal. The window's thread
// never waits for the work: a handler starts the job and returns, and the
// slot that receives the outcome carries on.
//
// cancel() makes the work return soon (every wait on the server or the
// link ends at once); the outcome then says so. Destroying a running job
// cancels it and waits for its thread, so no thread outlives its job.
class Job : public QObject {
    Q_OBJECT
public:
    ~Job() override;

    void start();
    void cancel();
    // Started, and its outcome not delivered yet.
    bool isRunning() const { return running_; }
    bool isCancelled() const { return cancelled_; }
    // Waits up to `ms` for the work to return; true when it has (or never
    // ran). The outcome is still delivered by the event loop.
    bool waitForWork(int ms);

    // Every job that runs now, cancelled; then waits up to `ms` in all for
    // their work to return. For the program's end.
    static bool cancelAll(int ms);
    // How many jobs run now, their outcome not delivered yet.
    static int runningCount();
    static bool anyRunning() { return runningCount() > 0; }

protected:
    // What runs on the job's thread. It owns everything it reads and
    // writes, so nothing it touches belongs to the window.
    class Work {
    public:
        virtual ~Work() = default;
        // Blocking; its connections wait through `interrupt`.
        virtual void run() = 0;
        // From the window's thread after cancel(), again every tenth of a
        // second until run() returns: wake what the interrupt alone does
        // not (a write into a pipe that takes no more bytes).
        virtual void stop() {}
    };

    Job(std::shared_ptr<Work> work, QObject* parent);
    // On the job's own thread, as the work starts.
    virtual void starting() {}
    // On the job's own thread, after run() returned: emit the outcome.
    virtual void deliver() = 0;
    // For work that needs its interrupt set by hand.
    db::Interrupt& interrupt() { return state_->interrupt; }

private:
    struct State {
        db::Interrupt interrupt;
        std::mutex mutex;
        std::condition_variable returned;
        bool done = false;
    };

    void finish();

    std::shared_ptr<Work> work_;
    std::shared_ptr<State> state_;
    std::thread thread_;
    bool started_ = false;
    bool running_ = false;
    bool cancelled_ = false;
    class Restopper;
    Restopper* restopper_ = nullptr;
};

}  // namespace jobs
