/*
 * Runs one chunked table read over a SessionThreads pool of readers+1 connections. Thread 0 plans
 * chunks into a shared ChunkQueue, threads 1 to readers take and read them, and the calling thread
 * drains the queue through pump, writing each chunk and reporting progress. open must succeed
 * before read, since the snapshot is taken there. stop collects the server thread ids before
 * dropping the pool, so their statements can be ended on the server afterwards.
 */
#include "export/parallel/Readers.h"

#include "export/parallel/ChunkReader.h"
#include "export/parallel/SessionThreads.h"
#include "export/source/ServerSession.h"

namespace exporter {

Readers::Readers(int readers, std::stop_token stop)
    : readers_(readers), stop_(std::move(stop)), threads_(std::make_unique<SessionThreads>(readers + 1, stop_)) {}

Readers::~Readers() = default;

bool Readers::open(const SnapshotSteps& steps, ExportObserver& observer) {
    return takeSnapshot(*threads_, steps, observer);
}

std::size_t Readers::read(const ChunkedTable& table, const std::function<void(const Chunk&)>& write,
                          const std::function<void(long long)>& progress) {
    // The queue is sized at two chunks per reader, for example 8 with --jobs 4.
    ChunkQueue queue(2 * static_cast<std::size_t>(readers_));
    // The tasks capture queue and table by reference, and both outlive them because every path out
    // of read waits on the threads first.
    threads_->post(0, [&](db::Connection& planner) { planChunks(planner, table, queue); });
    for (int i = 1; i <= readers_; ++i)
        threads_->post(i, [&](db::Connection& reader) { readChunks(reader, table, queue, stop_); });
    try {
        pump(queue, write, progress);
    } catch (...) {
        // The others stop where they are: their statements go when the
        // export ends (stop()).
        queue.stop();
        threads_->interrupt();
        try {
            threads_->wait();
        } catch (const core::Failure&) {
        }
        throw;
    }
    threads_->wait();
    return queue.chunks();
}

void Readers::pump(ChunkQueue& queue, const std::function<void(const Chunk&)>& write,
                   const std::function<void(long long)>& progress) {
    for (;;) {
        ChunkQueue::Next next = queue.next();
        if (std::holds_alternative<ChunkQueue::End>(next)) break;
        if (const long long* rows = std::get_if<long long>(&next)) {
            progress(*rows);
            continue;
        }
        Chunk& chunk = std::get<Chunk>(next);
        write(chunk);
        queue.reuse(std::move(chunk.rows));
        progress(queue.rowsRead());
    }
    progress(queue.rowsRead());
}

void Readers::stop(const db::ConnectionParams& login, ExportObserver& observer) {
    if (!threads_) return;
    threads_->interrupt();
    const std::vector<unsigned long> ids = threads_->serverThreads();
    // The ids are taken first, because resetting destroys the workers that hold them.
    threads_.reset();
    stopOnServer(login, ids, observer);
}

}  // namespace exporter
