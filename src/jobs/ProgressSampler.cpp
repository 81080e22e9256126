/*
 * Polls an atomic row counter, and optionally an estimate, on a QTimer every kIntervalMs and calls
 * show only when a value changed. finish() stops the polling and takes one last sample.
 */
#include "jobs/ProgressSampler.h"

#include <utility>

namespace jobs {

ProgressSampler::ProgressSampler(const std::atomic<long long>& rows, std::function<void(long long)> show)
    : ProgressSampler(rows, rows, [show = std::move(show)](long long n, long long) { show(n); }) {
    // Sampled on its own, without an estimate.
    estimate_ = nullptr;
    // The delegated constructor read rows as the estimate; resetting it to 0 keeps the first
    // sample from seeing a change in the estimate.
    shownEstimate_ = 0;
}

ProgressSampler::ProgressSampler(const std::atomic<long long>& rows, const std::atomic<long long>& estimate,
                                 std::function<void(long long, long long)> show)
    : rows_(rows), estimate_(&estimate), show_(std::move(show)) {
    shownEstimate_ = estimate_->load(std::memory_order_relaxed);
    // Shows zero at once so the display starts before the first tick.
    show_(0, shownEstimate_);
    QObject::connect(&timer_, &QTimer::timeout, [this] { sample(); });
    timer_.start(kIntervalMs);
}

void ProgressSampler::finish() {
    timer_.stop();
    sample();
}

void ProgressSampler::sample() {
    const long long rows = rows_.load(std::memory_order_relaxed);
    const long long estimate = estimate_ ? estimate_->load(std::memory_order_relaxed) : 0;
    if (rows == shownRows_ && estimate == shownEstimate_) return;
    shownRows_ = rows;
    shownEstimate_ = estimate;
    show_(rows, estimate);
}

}  // namespace jobs
