#pragma once

#include <QTimer>

#include <atomic>
#include <functional>

namespace jobs {

// Shows how many rows work running on another thread has written. The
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
    // The same, with the expected total beside the count; either moving
    // shows both.
    ProgressSampler(const std::atomic<long long>& rows, const std::atomic<long long>& estimate,
                    std::function<void(long long rows, long long estimate)> show);
    ProgressSampler(const ProgressSampler&) = delete;
    ProgressSampler& operator=(const ProgressSampler&) = delete;

    // Stops sampling and shows the final count.
    void finish();

private:
    void sample();

    const std::atomic<long long>& rows_;
    const std::atomic<long long>* estimate_ = nullptr;
    std::function<void(long long, long long)> show_;
    long long shownRows_ = 0;
    long long shownEstimate_ = 0;
    QTimer timer_;
};

}  // namespace jobs
