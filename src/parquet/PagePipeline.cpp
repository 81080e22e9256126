/*
 * Takes finished pages and other tasks and runs them in order, either inline or on one worker
 * thread. A page is compressed and added with its header to its column chunk. Background mode
 * moves each job into a queue of at most kQueued behind mutex_, and changed_ wakes both sides on
 * every change. The first failure on the worker is stored and rethrown by the next enqueue or
 * drain, which waits until the queue is empty and no job is running.
 */
#include "parquet/PagePipeline.h"

#include "parquet/WriteError.h"

#include <limits>

namespace parquet {
namespace {

// Pages waiting for the compression thread: enough to ride out a large
// page, few enough to keep memory small.
constexpr std::size_t kQueued = 4;

}  // namespace

PagePipeline::PagePipeline(Compression codec, int level, bool background)
    : codec_(codec), pageCodec_(codec, level), background_(background && codec != Compression::Uncompressed) {
    if (background_) thread_ = std::thread([this] { run(); });
}

PagePipeline::~PagePipeline() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        // stopping_ is set under the lock so the worker cannot miss it between testing its
        // condition and waiting.
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void PagePipeline::place(PageHeader header, const std::vector<std::uint8_t>& body, ChunkPages& chunk,
                         std::vector<std::uint8_t>& scratch) {
    const std::vector<std::uint8_t>* stored = &body;
    if (codec_ != Compression::Uncompressed) {
        pageCodec_.compress(body.data(), body.size(), scratch);
        stored = &scratch;
    }
    // The header's sizes are int32, so a larger page cannot be described.
    if (stored->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw WriteError("A page grew past 2 GiB");
    header.compressedSize = static_cast<std::int32_t>(stored->size());
    chunk.add(header, stored->data(), stored->size());
}

void PagePipeline::submit(const PageHeader& header, ChunkPages& chunk) {
    if (!background_) {
        place(header, body_, chunk, scratch_);
        body_.clear();
        return;
    }
    // The page body moves into the job. Clearing body_ after the move gives it a known empty
    // state, and enqueue may then give it a recycled buffer.
    Job job{header, std::move(body_), &chunk, {}};
    body_.clear();
    enqueue(std::move(job));
}

void PagePipeline::submitTask(std::function<void()> task) {
    if (!background_) {
        task();
        return;
    }
    enqueue({{}, {}, nullptr, std::move(task)});
}

void PagePipeline::enqueue(Job job) {
    std::unique_lock lock(mutex_);
    // Blocks while the queue is full. The wait also ends on failure, because a failed worker has
    // returned and would never empty the queue.
    changed_.wait(lock, [&] { return jobs_.size() < kQueued || failure_; });
    rethrow();
    jobs_.push_back(std::move(job));
    // A buffer is recycled only into a body_ left without capacity by the move.
    if (body_.capacity() == 0 && !spare_.empty()) {
        body_.swap(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    changed_.notify_all();
}

void PagePipeline::drain() {
    if (!background_) return;
    std::unique_lock lock(mutex_);
    // The job being worked on has already left the queue, so working_ must be false as well.
    changed_.wait(lock, [&] { return (jobs_.empty() && !working_) || failure_; });
    rethrow();
}

void PagePipeline::rethrow() {
    if (failure_) std::rethrow_exception(failure_);
}

void PagePipeline::run() {
    std::vector<std::uint8_t> scratch;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
        // Pages still waiting when the writer is dropped halfway are dropped
        // with it: their file is not going to be finished.
        if (stopping_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        working_ = true;
        // The lock is released during the work so that the writer can queue more jobs meanwhile.
        lock.unlock();
        try {
            if (job.task)
                job.task();
            else
                place(job.header, job.body, *job.chunk, scratch);
        } catch (...) {
            // The worker ends on its first failure; queued jobs never run, and the failure
            // surfaces at the writer's next enqueue or drain.
            lock.lock();
            failure_ = std::current_exception();
            working_ = false;
            changed_.notify_all();
            return;
        }
        job.body.clear();
        job.task = nullptr;
        lock.lock();
        // clear keeps the capacity, so a page buffer goes back for reuse; task jobs carry no
        // buffer and are not kept.
        if (job.body.capacity() > 0) spare_.push_back(std::move(job.body));
        working_ = false;
        changed_.notify_all();
    }
}

}  // namespace parquet
