#include "jobs/ProgressSampler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using jobs::ProgressSampler;

namespace {

// The counts shown, with the moment each was shown.
struct Shown {
    QElapsedTimer clock;
    std::vector<long long> rows;
    std::vector<qint64> at;
    Shown() { clock.start(); }
    std::function<void(long long)> recorder() {
        return [this](long long n) {
            rows.push_back(n);
            at.push_back(clock.elapsed());
        };
    }
};

// Handles events until `calls` counts have been shown, or 10 s.
bool waitForCalls(const Shown& shown, size_t calls) {
    QElapsedTimer waited;
    waited.start();
    while (shown.rows.size() < calls && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return shown.rows.size() >= calls;
}

void handleEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

TEST(ProgressSampler, ShowsTheCountAsItMovesSpacedByTheIntervalAndNothingTwice) {
    Shown shown;
    std::atomic<long long> rows{0};
    ProgressSampler sampler(rows, shown.recorder());
    ASSERT_EQ(shown.rows, std::vector<long long>{0});

    for (long long n : {1000LL, 2000LL, 3000LL}) {
        rows.store(n);
        ASSERT_TRUE(waitForCalls(shown, shown.rows.size() + 1)) << n;
        EXPECT_EQ(shown.rows.back(), n);
    }
    // A count that stands still is not painted again.
    handleEventsFor(3 * ProgressSampler::kIntervalMs);
    EXPECT_EQ(shown.rows.size(), 4u);
    // The k-th sample comes no sooner than k intervals after the start: a
    // late tick does not move the later ones, and Qt's coarse timers may
    // fire a little early.
    for (size_t k = 1; k < shown.at.size(); ++k)
        EXPECT_GE(shown.at[k] - shown.at[0], static_cast<qint64>(k) * ProgressSampler::kIntervalMs * 9 / 10) << k;

    rows.store(9000);
    sampler.finish();
    EXPECT_EQ(shown.rows, (std::vector<long long>{0, 1000, 2000, 3000, 9000}));
    handleEventsFor(2 * ProgressSampler::kIntervalMs);
    EXPECT_EQ(shown.rows.size(), 5u);  // finished: no more samples
}

TEST(ProgressSampler, FinishShowsACountNoTimerHasSeen) {
    Shown shown;
    std::atomic<long long> rows{0};
    ProgressSampler sampler(rows, shown.recorder());
    rows.store(42);
    sampler.finish();
    EXPECT_EQ(shown.rows, (std::vector<long long>{0, 42}));
    sampler.finish();
    EXPECT_EQ(shown.rows.size(), 2u);
}
