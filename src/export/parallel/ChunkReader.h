#pragma once

#include "db/Column.h"
#include "export/parallel/ChunkQueue.h"
#include "export/request/ExportRequest.h"
#include "export/source/TableQuery.h"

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
    TableQuery query;                  // the statements of its rows
    KeyRange bounds;                   // a shard's range, or the whole table by its key
    std::vector<db::Column> columns;   // as the result gives them
    std::size_t chunkBytes = 0;        // formatted bytes a chunk should hold
    double rowBytes = 0;               // the catalogue's guess, before the first chunk; 0: none
    double rows = 0;                   // the catalogue's estimate of the table's rows; 0: none
    // Rows kept as read (RawRowSink), for a file's side that sends each
    // row to a file of its own (a partitioned dataset), not as the type
    // formats them.
    bool rawRows = false;
    // Where the key is among the columns, when each row's key value goes
    // with its bytes (a journaled export's parts); empty: none.
    std::vector<std::size_t> keyColumns;
};

// The planner's task: ranges of about chunkBytes of formatted rows each,
// until the end of the bounds. A single ascending integer key is cut by
// arithmetic, its steps sized by the rows per value read so far
// (export/parallel/IntegerChunks.h); any other key by arithmetic on its
// first column, each end the key the server finds at or past the value
// reached (export/parallel/SeekChunks.h); a key whose first column cannot
// be counted by asking the server for the key so many rows further on.
void planChunks(db::Connection& connection, const ChunkedTable& table, ChunkQueue& queue);
// The rows a chunk should hold, by the formatted bytes per row `measured`
// so far, else the catalogue's guess, else a thousand.
long long rowsPerChunk(const ChunkedTable& table, double measured);
// A reader's task: the ranges it takes, read and formatted, until none is
// left. A failure stops every side of the queue.
void readChunks(db::Connection& connection, const ChunkedTable& table, ChunkQueue& queue, std::stop_token stop);

}  // namespace exporter
