#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace shell {

namespace detail {
// Runs job on a worker thread and processes this thread's events until it
// returns. Without an event loop (no application object) it runs in place.
void runOffThread(std::function<void()> job);
}  // namespace detail

// Runs a blocking call (connect, query, fetch) off the user-interface thread
// while that thread keeps handling window events; returns the call's result
// or rethrows its exception here, so the calling handler stays sequential.
// Whatever the call touches must stay alive until it returns: the program
// ends without waiting for it, never by unwinding the caller early.
template <class F>
auto runBlocking(F&& call) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    struct Outcome {
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
    };
    auto outcome = std::make_shared<Outcome>();
    detail::runOffThread([outcome, &call] {
        try {
            if constexpr (std::is_void_v<R>) {
                call();
                outcome->value = true;
            } else {
                outcome->value.emplace(call());
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    if (outcome->error) std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<R>) return std::move(*outcome->value);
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
