#include "export/ProgressSampler.h"

#include "export/OutputPage.h"

namespace exporter {

ProgressSampler::ProgressSampler(OutputPage& page, const std::atomic<long long>& rows, long long estimate)
    : page_(page), rows_(rows), estimate_(estimate) {
    page_.showProgress(0, estimate_);
    shown_ = 0;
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
    page_.showProgress(rows, estimate_);
}

}  // namespace exporter
