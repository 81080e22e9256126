/*
 * Tests that ProgressSampler paints the starting count when it is built, then paints each new
 * value of a shared atomic row count on a timer, spacing samples by its interval. A count that has
 * not changed is not painted again. finish() paints the last count once and ends sampling.
 * TimedPage records when each paint arrives, and the two helpers run the Qt event loop so the
 * sampler's timer can fire.
 */
#include "export/ProgressSampler.h"

#include "export/ExportFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>

using exporter::ProgressSampler;

namespace {

// The page's progress calls with the moment each arrived.
struct TimedPage : testsupport::FakePage {
    QElapsedTimer clock;
    std::vector<qint64> at;
    TimedPage() { clock.start(); }
    void showProgress(long long rows, long long estimate) override {
        FakePage::showProgress(rows, estimate);
        // Times are measured from construction, so the difference between two entries gives the
        // gap between paints.
        at.push_back(clock.elapsed());
    }
};

// Handles events until the page has had `calls` progress calls, or 10 s.
bool waitForCalls(const TimedPage& page, size_t calls) {
    QElapsedTimer waited;
    waited.start();
    // The 50 ms wait cap lets the 10 s limit be rechecked even when no event arrives.
    while (page.progress.size() < calls && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return page.progress.size() >= calls;
}

void handleEventsFor(int ms) {
    QEventLoop loop;
    // Events, the sampler's timer among them, are handled until this quits the loop after `ms`.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

TEST(ProgressSampler, ShowsTheCountAsItMovesSpacedByTheIntervalAndNothingTwice) {
    TimedPage page;
    std::atomic<long long> rows{0};
    ProgressSampler sampler(page, rows, 9000);
    // The constructor paints (0, estimate) at once, before any timer fires.
    ASSERT_EQ(page.progress.size(), 1u);
    EXPECT_EQ(page.progress.front(), std::make_pair(0LL, 9000LL));

    for (long long n : {1000LL, 2000LL, 3000LL}) {
        rows.store(n);
        ASSERT_TRUE(waitForCalls(page, page.progress.size() + 1)) << n;
        EXPECT_EQ(page.progress.back(), std::make_pair(n, 9000LL));
    }
    // A count that stands still is not painted again.
    handleEventsFor(3 * ProgressSampler::kIntervalMs);
    EXPECT_EQ(page.progress.size(), 4u);
    // Timers may fire late, never early (allowing Qt's coarse 5 %).
    for (size_t i = 2; i < page.at.size(); ++i)
        EXPECT_GE(page.at[i] - page.at[i - 1], ProgressSampler::kIntervalMs * 95 / 100) << i;

    rows.store(9000);
    sampler.finish();
    EXPECT_EQ(page.progress.back(), std::make_pair(9000LL, 9000LL));
    // Four paints so far plus the one from finish(): 4 + 1 = 5.
    EXPECT_EQ(page.progress.size(), 5u);
    handleEventsFor(2 * ProgressSampler::kIntervalMs);
    EXPECT_EQ(page.progress.size(), 5u);  // finished: no more samples
}

TEST(ProgressSampler, FinishShowsACountNoTimerHasSeen) {
    testsupport::FakePage page;
    std::atomic<long long> rows{0};
    // An estimate of -1 is passed through unchanged as the second value of each paint.
    ProgressSampler sampler(page, rows, -1);
    rows.store(42);
    sampler.finish();
    EXPECT_EQ(page.progress, (std::vector<std::pair<long long, long long>>{{0, -1}, {42, -1}}));
    // Calling finish() again adds nothing, so the count stays at 2.
    sampler.finish();
    EXPECT_EQ(page.progress.size(), 2u);
}
