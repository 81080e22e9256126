#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace shell {

// A request to stop, made from any thread. While an interrupt is set,
// cancel() also runs it, so a call blocked in the database library can be
// woken; it is never run after clearInterrupt() has returned.
class Cancellation {
public:
    Cancellation();
    ~Cancellation();
    Cancellation(const Cancellation&) = delete;
    Cancellation& operator=(const Cancellation&) = delete;

    void cancel();
    bool cancelled() const { return flag_.load(std::memory_order_acquire); }
    // Read by loops that look at it between rows.
    const std::atomic<bool>& flag() const { return flag_; }

    // False, without setting it, when already cancelled.
    bool setInterrupt(std::function<void()> interrupt);
    void clearInterrupt();

    struct Waiter;

private:
    friend bool runOffThreadUnless(std::function<void()>, Cancellation&);
    void attach(const std::shared_ptr<Waiter>& waiter);
    void detach();

    std::atomic<bool> flag_{false};
    std::mutex mutex_;
    std::function<void()> interrupt_;
    std::shared_ptr<Waiter> waiter_;
};

// Runs job on a worker thread like runBlocking, but stops waiting as soon as
// the cancellation is cancelled: true when the job finished, false when the
// worker was left to finish on its own. The job must therefore own (by value
// or shared pointer) everything it touches. Waits with this thread's events
// processed on the application's thread, and plainly elsewhere.
bool runOffThreadUnless(std::function<void()> job, Cancellation& cancellation);
// Jobs that runOffThreadUnless stopped waiting for and that still run.
int unfinishedJobs();

namespace detail {
// Runs job on a worker thread and processes this thread's events until it
// returns. Without an event loop (no application object) it runs in place.
void runOffThread(std::function<void()> job);
}  // namespace detail

// Runs a blocking call (connect, query, fetch) off the user-interface thread
// while that thread keeps handling window events; returns the call's result
// or rethrows its exception here, so the calling handler stays sequential.
// The worker owns its own copy of the call (moved in when given a
// temporary) and of the outcome, so nothing it holds lives in this frame;
// what the call captures by reference stays alive because the wait ends
// only when the call has returned, and the program ends without unwinding.
template <class F>
auto runBlocking(F&& call) -> std::invoke_result_t<std::decay_t<F>&> {
    using Call = std::decay_t<F>;
    using R = std::invoke_result_t<Call&>;
    struct Outcome {
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
    };
    auto outcome = std::make_shared<Outcome>();
    // Shared rather than captured by value, so a call that cannot be copied
    // can still be handed to the worker.
    auto owned = std::make_shared<Call>(std::forward<F>(call));
    detail::runOffThread([outcome, owned] {
        try {
            if constexpr (std::is_void_v<R>) {
                (*owned)();
                outcome->value = true;
            } else {
                outcome->value.emplace((*owned)());
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    if (outcome->error) std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<R>) return std::move(*outcome->value);
}

// runBlocking that gives up waiting when cancelled: the call is copied to
// the worker and must own what it uses. Returns whether it finished; its
// exception is rethrown here only then.
template <class F>
bool runBlockingUnless(F call, Cancellation& cancellation) {
    auto error = std::make_shared<std::exception_ptr>();
    const bool finished = runOffThreadUnless(
        [error, call = std::move(call)]() mutable {
            try {
                call();
            } catch (...) {
                *error = std::current_exception();
            }
        },
        cancellation);
    if (finished && *error) std::rethrow_exception(*error);
    return finished;
}

// Keeps a handler from being entered again while it waits: construct it
// first thing and return when it is false.
class OneAtATime {
public:
    explicit OneAtATime(bool& busy) : busy_(busy), entered_(!busy) {
        if (entered_) busy_ = true;
    }
    ~OneAtATime() {
        if (entered_) busy_ = false;
    }
    OneAtATime(const OneAtATime&) = delete;
    OneAtATime& operator=(const OneAtATime&) = delete;
    explicit operator bool() const { return entered_; }

private:
    bool& busy_;
    bool entered_;
};

}  // namespace shell
