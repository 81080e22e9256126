#pragma once

#include <QTimer>

#include <atomic>

namespace exporter {

class OutputPage;

// Shows on the page how many rows an export running on another thread has
// written. The count is read on a timer of the page's thread a few times a
// second: often enough for the bar to move smoothly, seldom enough that the
// wake-ups and the painting of the bar (which Qt spreads over its pool
// threads) take no noticeable share of the cores the export and the server
// need. A count that has not moved is not shown again.
class ProgressSampler {
public:
    static constexpr int kIntervalMs = 100;

    // Shows 0 rows at once, then samples until finish().
    ProgressSampler(OutputPage& page, const std::atomic<long long>& rows, long long estimate);
    ProgressSampler(const ProgressSampler&) = delete;
    ProgressSampler& operator=(const ProgressSampler&) = delete;

    // Stops sampling and shows the final count.
    void finish();

private:
    void sample();

    OutputPage& page_;
    const std::atomic<long long>& rows_;
    long long estimate_;
    long long shown_ = -1;
    QTimer timer_;
};

}  // namespace exporter
