#pragma once

#include "export/parallel/ChunkQueue.h"
#include "export/parallel/Snapshot.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace exporter {

class ExportObserver;
class SessionThreads;
struct ChunkedTable;

// The connections that read tables in chunks (--jobs N: N readers and a
// planner) in one snapshot with the export's session. The planner finds
// each chunk's end, the readers read and format the chunks, and the
// export's thread writes them in key order. Failures are raised as
// core::Failure.
class Readers {
public:
    Readers(int readers, std::stop_token stop);
    ~Readers();
    Readers(const Readers&) = delete;
    Readers& operator=(const Readers&) = delete;

    // Connects and takes the snapshot; false (a warning said why) when the
    // account may not: the readers are then of no use.
    bool open(const SnapshotSteps& steps, ExportObserver& observer);

    // The table's rows in chunks, each handed to `write` in key order on
    // this thread; `progress` gets the rows read by every reader so far.
    // Returns how many chunks there were.
    std::size_t read(const ChunkedTable& table, const std::function<void(const Chunk&)>& write,
                     const std::function<void(long long rows)>& progress);

    // Ends the statements the readers may still run on the server, after a
    // failure or a cancel.
    void stop(const db::ConnectionParams& login, ExportObserver& observer);

private:
    void pump(ChunkQueue& queue, const std::function<void(const Chunk&)>& write,
              const std::function<void(long long rows)>& progress);

    int readers_;
    std::stop_token stop_;
    std::unique_ptr<SessionThreads> threads_;
};

}  // namespace exporter
