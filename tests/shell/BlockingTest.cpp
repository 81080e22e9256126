#include "shell/Blocking.h"
#include "core/Failure.h"
#include "state/WizardState.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Holds a worker until the test opens it, so no test depends on how long a
// sleep lasts. A gate never opened lets go after half a minute, so a fault
// fails the test instead of hanging it.
class Gate {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    // True when opened, false when given up on.
    bool pass() {
        std::unique_lock lock(mutex_);
        return opened_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

}  // namespace

TEST(Blocking, ReturnsResultAndKeepsEventsRunning) {
    // The call returns only once the waiting thread's timer has ticked ten
    // times: a wait that handled no events would give up on the gate.
    Gate ticked;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 10) ticked.open();
    });
    timer.start(1);
    const int value = shell::runBlocking([&ticked] { return ticked.pass() ? 42 : -1; });
    EXPECT_EQ(value, 42);
}

TEST(Blocking, RethrowsTheCallsFailureOnTheCallingThread) {
    try {
        shell::runBlocking([] { throw core::Failure(2003, QStringLiteral("Can't connect")); });
        FAIL() << "no exception";
    } catch (const core::Failure& f) {
        EXPECT_EQ(f.number(), 2003);
        EXPECT_EQ(f.description(), QStringLiteral("Can't connect"));
    }
}

// The worker runs a copy of the call it owns, never the caller's object:
// state a call keeps stays in the worker's copy, and a call that cannot be
// copied is moved to it.
TEST(Blocking, WorkerOwnsTheCallItRuns) {
    auto counter = [n = 0]() mutable { return ++n; };
    EXPECT_EQ(shell::runBlocking(counter), 1);
    EXPECT_EQ(shell::runBlocking(counter), 1);
    EXPECT_EQ(counter(), 1);
    EXPECT_EQ(shell::runBlocking([p = std::make_unique<int>(7)] { return *p; }), 7);
}

TEST(Blocking, WaitingHandlerIsNotEnteredTwice) {
    Gate secondPress;
    bool busy = false;
    int entered = 0, pressed = 0;
    std::function<void()> handler = [&] {
        ++pressed;
        shell::OneAtATime guard(busy);
        if (!guard) return;
        ++entered;
        shell::runBlocking([&secondPress] { EXPECT_TRUE(secondPress.pass()); });
    };
    // A second press arrives while the first waits, and only then does the
    // first one's call end.
    QTimer::singleShot(0, [&] {
        handler();
        secondPress.open();
    });
    handler();
    EXPECT_EQ(pressed, 2);
    EXPECT_EQ(entered, 1);
    EXPECT_FALSE(busy);
    handler();  // once the first has ended it can be entered again
    EXPECT_EQ(entered, 2);
}

TEST(Blocking, EndingTheProgramDoesNotWaitForABlockedCall) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Gate never;
            QTimer::singleShot(0, [] { state::ImmediateProgramEnd().end(); });
            shell::runBlocking([&never] { never.pass(); });
            std::_Exit(3);  // reached only if the end waited for the call
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Blocking, CancelledWaitReturnsAtOnceAndLeavesTheWorkerItsOwnData) {
    shell::Cancellation cancellation;
    auto released = std::make_shared<std::atomic<bool>>(false);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 5) cancellation.cancel();  // from inside the wait's own events
    });
    timer.start(1);
    // The worker is held until the wait has returned, so only the cancel can
    // have ended it.
    auto gate = std::make_shared<Gate>();
    const int unfinishedBefore = shell::unfinishedJobs();
    const bool finished = shell::runBlockingUnless(
        [released, gate] {
            gate->pass();
            released->store(true);
            throw core::Failure(2013, QStringLiteral("Lost connection"));  // never seen: given up on
        },
        cancellation);
    EXPECT_FALSE(finished);
    EXPECT_FALSE(released->load());
    EXPECT_EQ(shell::unfinishedJobs(), unfinishedBefore + 1);
    gate->open();
    // Already cancelled: nothing runs.
    bool ran = false;
    EXPECT_FALSE(shell::runBlockingUnless([&ran] { ran = true; }, cancellation));
    EXPECT_FALSE(ran);
}

TEST(Blocking, FinishedWaitRethrowsAndInterruptsRunOnlyWhileSet) {
    shell::Cancellation cancellation;
    EXPECT_THROW(shell::runBlockingUnless([] { throw core::Failure(2003, QStringLiteral("x")); }, cancellation),
                 core::Failure);
    int interrupts = 0;
    ASSERT_TRUE(cancellation.setInterrupt([&] { ++interrupts; }));
    cancellation.clearInterrupt();
    ASSERT_TRUE(cancellation.setInterrupt([&] { ++interrupts; }));
    // Cancelled from another thread: the interrupt
    // runs once, and a second cancel does nothing.
    std::thread([&] { cancellation.cancel(); cancellation.cancel(); }).join();
    EXPECT_EQ(interrupts, 1);
    EXPECT_TRUE(cancellation.cancelled());
    EXPECT_FALSE(cancellation.setInterrupt([&] { ++interrupts; }));
    EXPECT_EQ(interrupts, 1);
}
