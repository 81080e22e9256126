/*
 * Runs one worker thread per codec over a queue shared under one mutex: take() numbers each full
 * buffer and queues it, a worker compresses it with the lock released into packed_, keyed by its
 * number, and whichever worker finds the next number ready writes it and the ready ones after it.
 * The gap between taken_ and written_ is bounded by limit_, which holds back the reading thread.
 * The first failure is kept in failure_ and raised from take() or finish(); abandon() sets
 * stopping_, wakes and joins the threads.
 */
#include "export/output/Compressor.h"

#include "core/Failure.h"
#include "export/output/OutputBuffer.h"
#include "export/output/OutputTarget.h"
#include "platform/ThreadWake.h"

#include <algorithm>

namespace exporter {

Compressor::Compressor(Compression compression, int level, int threads, OutputTarget& target, std::stop_token stop)
    : target_(target), stop_(std::move(stop)), limit_(static_cast<std::size_t>(std::max(threads, 1)) + 2) {
    // Lets abandon() wake a worker that waits in a write.
    platform::ThreadWake::install();
    if (threads <= 1)
        codecs_.push_back(streamCodec(compression, level));
    else
        for (int i = 0; i < threads; ++i) codecs_.push_back(memberCodec(compression, level));
    // Each worker keeps a reference to its codec; codecs_ is filled before the first thread starts
    // and outlives them all, since the destructor joins them.
    for (auto& codec : codecs_) workers_.emplace_back([this, &codec = *codec] { work(codec); });
}

void Compressor::take(std::unique_ptr<char[]>& buffer, std::size_t size) {
    std::unique_lock lock(mutex_);
    // A cancel wakes this wait as the compressors' progress does.
    changed_.wait(lock, stop_, [this] { return taken_ - written_ < limit_ || failure_ || stopping_; });
    if (stop_.stop_requested()) core::raiseCancelled();
    rethrow();
    // The buffer's number is its place in the file, which writeInOrder keeps.
    pending_.push_back({taken_++, std::move(buffer), size});
    // A written buffer is handed back when there is one, and a new one is allocated only when none
    // waits.
    if (spare_.empty()) {
        buffer.reset(new char[OutputBuffer::kBufferSize]);
    } else {
        buffer = std::move(spare_.back());
        spare_.pop_back();
    }
    changed_.notify_all();
}

void Compressor::finish() {
    {
        std::unique_lock lock(mutex_);
        // wait returns false only when the stop came first; the threads are then joined before the
        // cancel is raised.
        if (!changed_.wait(lock, stop_, [this] { return written_ == taken_ || failure_; })) {
            lock.unlock();
            abandon();
            core::raiseCancelled();
        }
        rethrow();
    }
    // The threads are joined before end(), so no worker still uses the first codec; a member
    // codec's end() gives nothing, so nothing more is written.
    abandon();
    // Every thread has ended: the stream's end is written here.
    std::vector<char> out;
    codecs_.front()->end(out);
    if (!out.empty()) target_.write(out.data(), out.size());
    bytesWritten_ += out.size();
}

void Compressor::abandon() noexcept {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    for (std::thread& t : workers_)
        if (t.joinable()) platform::ThreadWake::wake(t.native_handle());
    for (std::thread& t : workers_)
        if (t.joinable()) t.join();
}

void Compressor::rethrow() {
    if (failure_) std::rethrow_exception(failure_);
}

// The worker holds the lock throughout, except while it compresses or writes.
void Compressor::work(Codec& codec) {
    std::unique_lock lock(mutex_);
    try {
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || !pending_.empty() || failure_; });
            // One thread's failure stops all the others.
            if (stopping_ || failure_) break;
            compressNext(codec, lock);
            writeInOrder(lock);
        }
    } catch (const core::Failure&) {
        // Only the first failure is kept; later ones, often caused by it, are dropped.
        if (!failure_) failure_ = std::current_exception();
        writing_ = false;
    } catch (...) {
        // Any other exception, such as std::bad_alloc, becomes an out-of-memory failure.
        if (!failure_)
            failure_ = std::make_exception_ptr(core::outOfMemory(QStringLiteral("The compressor ran out of memory.")));
        writing_ = false;
    }
    changed_.notify_all();
}

void Compressor::compressNext(Codec& codec, std::unique_lock<std::mutex>& lock) {
    Job job = std::move(pending_.front());
    pending_.pop_front();
    // A reused output vector keeps its capacity, so compressing seldom allocates.
    std::vector<char> out = spareOut();
    // Compressing without the lock lets the other workers and take() go on.
    lock.unlock();
    try {
        codec.compress(job.bytes.get(), job.size, out);
    } catch (...) {
        // The lock is taken again before rethrowing, since work()'s handlers set failure_ under
        // it.
        lock.lock();
        throw;
    }
    lock.lock();
    // The input buffer goes back for take() to hand out again.
    spare_.push_back(std::move(job.bytes));
    packed_.emplace(job.number, std::move(out));
}

std::vector<char> Compressor::spareOut() {
    if (spareOut_.empty()) return {};
    std::vector<char> out = std::move(spareOut_.back());
    spareOut_.pop_back();
    return out;
}

// Whoever finds the next buffer's bytes ready writes them, and those after
// it that are ready too; the others go on compressing meanwhile.
void Compressor::writeInOrder(std::unique_lock<std::mutex>& lock) {
    // writing_ lets one thread write at a time, so buffers reach the target in number order: if
    // buffer 3 is ready while 2 is written, the writer of 2 picks 3 up when it loops.
    while (!writing_ && !stopping_ && packed_.count(written_)) {
        writing_ = true;
        std::vector<char> out = std::move(packed_[written_]);
        packed_.erase(written_);
        lock.unlock();
        try {
            target_.write(out.data(), out.size());
        } catch (...) {
            lock.lock();
            // Cleared before rethrowing so the state shows no writer.
            writing_ = false;
            throw;
        }
        lock.lock();
        bytesWritten_ += out.size();
        // Its memory holds the next buffer's bytes, already mapped.
        spareOut_.push_back(std::move(out));
        writing_ = false;
        // Advancing written_ only after the write frees room for take(), which notify_all then
        // wakes.
        ++written_;
        changed_.notify_all();
    }
}

}  // namespace exporter
