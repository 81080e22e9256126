#include "shell/Blocking.h"
#include "shell/Failure.h"
#include "shell/WizardState.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

TEST(Blocking, ReturnsResultAndKeepsEventsRunning) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    const int value = shell::runBlocking([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return 42;
    });
    EXPECT_EQ(value, 42);
    EXPECT_GE(ticks, 10);
}

TEST(Blocking, RethrowsTheCallsFailureOnTheCallingThread) {
    try {
        shell::runBlocking([] { throw shell::Failure(2003, QStringLiteral("Can't connect")); });
        FAIL() << "no exception";
    } catch (const shell::Failure& f) {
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
    bool busy = false;
    int entered = 0, pressed = 0;
    std::function<void()> handler = [&] {
        ++pressed;
        shell::OneAtATime guard(busy);
        if (!guard) return;
        ++entered;
        shell::runBlocking([] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); });
    };
    // A second press arrives while the first waits.
    QTimer::singleShot(20, [&] { handler(); });
    handler();
    EXPECT_EQ(pressed, 2);
    EXPECT_EQ(entered, 1);
    EXPECT_FALSE(busy);
    handler();  // once the first has ended it can be entered again
    EXPECT_EQ(entered, 2);
}

TEST(Blocking, EndingTheProgramDoesNotWaitForABlockedCall) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EXIT(
        {
            QTimer::singleShot(100, [] { shell::ImmediateProgramEnd().end(); });
            shell::runBlocking([] { std::this_thread::sleep_for(std::chrono::seconds(30)); });
            std::_Exit(3);  // reached only if the end waited for the call
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(Blocking, CancelledWaitReturnsAtOnceAndLeavesTheWorkerItsOwnData) {
    shell::Cancellation cancellation;
    auto released = std::make_shared<std::atomic<bool>>(false);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 5) cancellation.cancel();  // from inside the wait's own events
    });
    timer.start(10);
    QElapsedTimer clock;
    clock.start();
    const bool finished = shell::runBlockingUnless(
        [released] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            released->store(true);
            throw shell::Failure(2013, QStringLiteral("Lost connection"));  // never seen: given up on
        },
        cancellation);
    EXPECT_FALSE(finished);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(released->load());
    // Already cancelled: nothing runs.
    bool ran = false;
    EXPECT_FALSE(shell::runBlockingUnless([&ran] { ran = true; }, cancellation));
    EXPECT_FALSE(ran);
}

TEST(Blocking, FinishedWaitRethrowsAndInterruptsRunOnlyWhileSet) {
    shell::Cancellation cancellation;
    EXPECT_THROW(shell::runBlockingUnless([] { throw shell::Failure(2003, QStringLiteral("x")); }, cancellation),
                 shell::Failure);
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
