#pragma once

#include <QTimer>

#include <atomic>
#include <functional>

namespace exporter {

// Shows how many rows an export running on another thread has written. The
// count is read on a timer of the showing thread a few times a second:
// often enough for a bar to move smoothly, seldom enough that the wake-ups
// and the painting of the bar (which Qt spreads over its pool threads) take
// no noticeable share of the cores the export and the server need. A count
// that has not moved is not shown again.
class ProgressSampler {
public:
    static constexpr int kIntervalMs = 100;

    // Shows 0 rows at once, then samples `rows` until finish().
    ProgressSampler(const std::atomic<long long>& rows, std::function<void(long long rows)> show);
    ProgressSampler(const ProgressSampler&) = delete;
    ProgressSampler& operator=(const ProgressSampler&) = delete;

    // Stops sampling and shows the final count.
    void finish();

private:
    void sample();

    const std::atomic<long long>& rows_;
    std::function<void(long long)> show_;
    long long shown_ = 0;
    QTimer timer_;
};

}  // namespace exporter
