#pragma once

#include "export/parallel/ChunkQueue.h"
#include "export/request/ExportRequest.h"
#include "export/source/TableKey.h"

#include <functional>
#include <map>
#include <memory>
#include <stop_token>

namespace exporter {

class ExportObserver;
class PartWriter;
class Plan;
class ServerSession;
class SessionThreads;

// Tables read over several connections (--jobs) that all see one snapshot,
// taken as the server's backup tools take it: a short global read lock
// (BACKUP STAGE BLOCK_COMMIT, or FLUSH TABLES WITH READ LOCK where there
// is no BACKUP STAGE) holds every commit while each connection starts its
// transaction, and is released at once. One connection plans the chunks,
// the others read them; the export's own session reads what cannot be
// read in chunks, in the same snapshot. Failures are raised as
// core::Failure.
class ParallelRead {
public:
    ParallelRead(const ExportRequest& request, Plan& plan, ServerSession& session, ExportObserver& observer,
                 std::stop_token stop);
    ~ParallelRead();

    // Asks the catalogue for the tables' keys. With --jobs, opens the
    // other connections and puts them and the session in one snapshot;
    // false (a line said why) when every table is read over the session's
    // connection alone.
    bool prepare();
    // The key an item's table is read by, or nullptr.
    const TableKey* keyFor(const ExportItem& item) const;
    // Why an item is not read in chunks, when it is not.
    QString whyNot(const ExportItem& item) const;
    // Whether the other connections are open and in the snapshot.
    bool spread() const { return threads_ != nullptr; }

    // The item's rows in chunks into `writer`, within `bounds`, in key
    // order; `progress` gets the rows read by every connection so far.
    void read(const ExportItem& item, const ChunkRange& bounds, PartWriter& writer,
              const std::function<void(long long rows)>& progress);
    // The K-th of N ranges of the item's key (--shard), of about equal
    // rows, over the session's connection: every process that asks on an
    // unchanged table finds the same boundaries. `empty` when the shard has
    // no rows.
    ChunkRange shardRange(const ExportItem& item, bool& empty);

    // Ends every statement the other connections may still run on the
    // server (KILL CONNECTION), after a failure or a cancel.
    void stopStatements();

private:
    bool takeSnapshot();
    std::size_t chunkBytes() const;

    const ExportRequest& request_;
    Plan& plan_;
    ServerSession& session_;
    ExportObserver& observer_;
    std::stop_token stop_;
    std::map<QString, KeyChoice> keys_;
    std::map<QString, double> rowBytes_;
    std::unique_ptr<SessionThreads> threads_;
};

}  // namespace exporter
