#include "export/parallel/ChunkQueue.h"

namespace exporter {

bool ChunkQueue::plan(KeyRange range) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || planned_ - written_ < window_; });
    if (stopped_) return false;
    ranges_.emplace_back(planned_++, std::move(range));
    changed_.notify_all();
    return true;
}

void ChunkQueue::planned() {
    std::lock_guard lock(mutex_);
    allPlanned_ = true;
    changed_.notify_all();
}

bool ChunkQueue::take(std::size_t& place, KeyRange& range) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || !ranges_.empty() || allPlanned_; });
    if (stopped_ || ranges_.empty()) return false;
    place = ranges_.front().first;
    range = std::move(ranges_.front().second);
    ranges_.pop_front();
    return true;
}

void ChunkQueue::deliver(std::size_t place, Chunk chunk) {
    std::lock_guard lock(mutex_);
    measuredRows_ += static_cast<long long>(chunk.rows->count());
    measuredBytes_ += static_cast<long long>(chunk.rows->bytes.size());
    done_.emplace(place, std::move(chunk));
    changed_.notify_all();
}

void ChunkQueue::countRows(long long rows) {
    std::lock_guard lock(mutex_);
    rowsRead_ += rows;
    if (rowsRead_ - rowsReported_ >= kProgressRows) changed_.notify_all();
}

std::unique_ptr<FormattedRows> ChunkQueue::emptyRows(std::size_t capacity) {
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            std::unique_ptr<FormattedRows> rows = std::move(spare_.back());
            spare_.pop_back();
            return rows;
        }
    }
    return std::make_unique<FormattedRows>(capacity);
}

void ChunkQueue::reuse(std::unique_ptr<FormattedRows> rows) {
    rows->clear();
    std::lock_guard lock(mutex_);
    // No more than the chunks that may be under way at once.
    if (spare_.size() < window_) spare_.push_back(std::move(rows));
}

ChunkQueue::Next ChunkQueue::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] {
        return failure_ || stopped_ || done_.count(written_) || (allPlanned_ && written_ == planned_) ||
               rowsRead_ - rowsReported_ >= kProgressRows;
    });
    if (failure_) throw *failure_;
    if (stopped_) return End{};
    if (const auto found = done_.find(written_); found != done_.end()) {
        Chunk chunk = std::move(found->second);
        done_.erase(found);
        ++written_;
        rowsReported_ = rowsRead_;
        changed_.notify_all();
        return chunk;
    }
    if (allPlanned_ && written_ == planned_) return End{};
    rowsReported_ = rowsRead_;
    return rowsRead_;
}

void ChunkQueue::fail(const core::Failure& failure) {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = failure;
    stopped_ = true;
    changed_.notify_all();
}

void ChunkQueue::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
}

std::size_t ChunkQueue::chunks() const {
    std::lock_guard lock(mutex_);
    return planned_;
}

long long ChunkQueue::rowsRead() const {
    std::lock_guard lock(mutex_);
    return rowsRead_;
}

double ChunkQueue::bytesPerRow() const {
    std::lock_guard lock(mutex_);
    return measuredRows_ > 0 ? double(measuredBytes_) / double(measuredRows_) : 0.0;
}

}  // namespace exporter
