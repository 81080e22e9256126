/*
 * Links a planner, several reader threads and one writing thread through one mutex and one
 * condition variable that every change notifies. plan() numbers ranges in order. Readers take them
 * in any order and file their pieces under (range, piece) in done_. next() hands the pieces out
 * strictly in that order and advances written_ only on a range's last piece. The window bounds
 * both unwritten planned ranges and waiting pieces; stop() or fail() ends every wait.
 */
#include "export/parallel/ChunkQueue.h"

namespace exporter {

bool ChunkQueue::plan(KeyRange range, double span) {
    std::unique_lock lock(mutex_);
    // With a window of 4, after ranges 0 to 3 are planned and none written, a fifth plan() waits
    // until next() has written range 0.
    changed_.wait(lock, [this] { return stopped_ || planned_ - written_ < window_; });
    if (stopped_) return false;
    if (span > 0) spans_[planned_] = span;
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

bool ChunkQueue::deliverPiece(std::size_t place, Chunk chunk) {
    std::unique_lock lock(mutex_);
    const std::size_t piece = delivered_[place];
    // The piece the writer waits for is admitted even when the window is full. Otherwise, with
    // done_ full of later pieces, the writer and this reader would wait on each other forever.
    changed_.wait(lock, [&] { return stopped_ || expected(place, piece) || done_.size() < window_; });
    if (stopped_) return false;
    keep(place, std::move(chunk), false);
    return true;
}

void ChunkQueue::deliver(std::size_t place, Chunk chunk, long long rangeRows) {
    std::lock_guard lock(mutex_);
    // A single-piece range can count its own rows; a range in several pieces needs the caller's
    // total.
    if (rangeRows < 0) rangeRows = static_cast<long long>(chunk.rows->count());
    if (const auto span = spans_.find(place); span != spans_.end()) {
        // For example, 50,000 rows over a span of 1,000 key values gives 50 rows per key; erasing
        // the span makes each range measure only once.
        rowsPerKey_ = double(rangeRows) / span->second;
        spans_.erase(span);
    }
    keep(place, std::move(chunk), true);
}

void ChunkQueue::keep(std::size_t place, Chunk chunk, bool last) {
    measuredRows_ += static_cast<long long>(chunk.rows->count());
    measuredBytes_ += static_cast<long long>(chunk.rows->bytes.size());
    // A range's pieces are numbered from 0 in the order they are delivered; after the last piece
    // the counter is erased.
    std::size_t& piece = delivered_[place];
    done_.emplace(std::make_pair(place, piece), Piece{std::move(chunk), last});
    if (last)
        delivered_.erase(place);
    else
        ++piece;
    changed_.notify_all();
}

void ChunkQueue::countRows(long long rows) {
    std::lock_guard lock(mutex_);
    rowsRead_ += rows;
    // Waking the writer is only worth it once enough rows have gathered for next() to report a
    // count.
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
        // A failure is checked before anything else, so it is thrown rather than turned into a
        // chunk or End.
        return failure_ || stopped_ || done_.count({written_, piece_}) || (allPlanned_ && written_ == planned_) ||
               rowsRead_ - rowsReported_ >= kProgressRows;
    });
    if (failure_) throw *failure_;
    if (stopped_) return End{};
    if (const auto found = done_.find({written_, piece_}); found != done_.end()) {
        Chunk chunk = std::move(found->second.chunk);
        const bool last = found->second.last;
        done_.erase(found);
        // After a range's last piece the writer moves on to piece 0 of the next range.
        piece_ = last ? 0 : piece_ + 1;
        if (last) ++written_;
        rowsReported_ = rowsRead_;
        changed_.notify_all();
        return chunk;
    }
    if (allPlanned_ && written_ == planned_) return End{};
    rowsReported_ = rowsRead_;
    // Only progress woke the writer here: the running total of rows read is returned and marked as
    // reported.
    return rowsRead_;
}

void ChunkQueue::fail(const core::Failure& failure) {
    std::lock_guard lock(mutex_);
    // Only the first failure is kept for next() to throw; later ones still stop the queue.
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

double ChunkQueue::rowsPerKey() const {
    std::lock_guard lock(mutex_);
    return rowsPerKey_;
}

double ChunkQueue::bytesPerRow() const {
    std::lock_guard lock(mutex_);
    return measuredRows_ > 0 ? double(measuredBytes_) / double(measuredRows_) : 0.0;
}

}  // namespace exporter
