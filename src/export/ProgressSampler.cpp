/*
 * Runs on the showing thread: the constructor shows 0 and starts a repeating timer, each tick
 * shows the shared count only if it changed, and finish() stops the timer before one last sample.
 */
#include "export/ProgressSampler.h"

#include <utility>

namespace exporter {

ProgressSampler::ProgressSampler(const std::atomic<long long>& rows, std::function<void(long long)> show)
    : rows_(rows), show_(std::move(show)) {
    show_(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { sample(); });
    timer_.start(kIntervalMs);
}

void ProgressSampler::finish() {
    timer_.stop();
    sample();
}

void ProgressSampler::sample() {
    const long long rows = rows_.load(std::memory_order_relaxed);
    if (rows == shown_) return;
    shown_ = rows;
    show_(rows);
}

}  // namespace exporter
