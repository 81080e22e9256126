#pragma once

#include "db/Column.h"
#include "export/parallel/ChunkQueue.h"
#include "export/request/ExportRequest.h"
#include "export/source/TableKey.h"

#include <QString>

#include <stop_token>
#include <vector>

namespace db {
class Connection;
}

namespace exporter {

// One table read in chunks of its key: what the planner and the readers
// need to build their statements, and how large a chunk should be.
struct ChunkedTable {
    const ExportRequest& request;
    const ExportItem& item;
    TableKey key;
    QString selectList;                // the columns of the file, quoted
    std::vector<db::Column> columns;   // as the result gives them
    ChunkRange bounds;                 // a shard's range; none: the whole table
    std::size_t chunkBytes = 0;        // formatted bytes a chunk should hold
    double rowBytes = 0;               // the catalogue's guess, before the first chunk

    // Rows of `range` (within the bounds, under the condition) in key order.
    QString rowsStatement(const ChunkRange& range) const;
    // The key `offset` rows after `after` (from the start without one),
    // within the upper bound and the condition.
    QString boundaryStatement(const std::optional<KeyValue>& after, long long offset) const;
    // Rows within the bounds and the condition.
    QString countStatement() const;

private:
    QString whereFor(const std::optional<KeyValue>& lower, const std::optional<KeyValue>& upper) const;
};

// The planner's task: ranges of about chunkBytes of formatted rows each,
// found by asking the server for the key so many rows further on (so a
// sparse or skewed key gives even chunks), until the end of the bounds.
void planChunks(db::Connection& connection, const ChunkedTable& table, ChunkQueue& queue);
// A reader's task: the ranges it takes, read and formatted, until none is
// left. A failure stops every side of the queue.
void readChunks(db::Connection& connection, const ChunkedTable& table, ChunkQueue& queue, std::stop_token stop);
// The key at `offset` rows after `after`, or none past the end.
std::optional<KeyValue> keyAt(db::Connection& connection, const ChunkedTable& table,
                              const std::optional<KeyValue>& after, long long offset);

}  // namespace exporter
