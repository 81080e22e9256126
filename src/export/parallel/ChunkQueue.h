#pragma once

#include "core/Failure.h"
#include "export/formats/FormattedRows.h"
#include "export/formats/Sink.h"
#include "export/request/KeyRange.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace exporter {

// One range's rows as a reading thread formatted them, and what their
// formatter counted of them, which the file's sink takes over
// (RowsMerger::absorb).
struct Chunk {
    std::unique_ptr<FormattedRows> rows;
    ValueCounts counts;
};

// Where the chunks of one table meet: ranges from the planner to the
// readers, formatted chunks from the readers to the file, in key order.
// At most `window` chunks are planned and not yet written, so memory stays
// bounded however many readers there are and however large the table. A
// range that holds more rows than a chunk should comes in pieces, each
// written in its turn, so no range's rows are ever all held at once.
class ChunkQueue {
public:
    // Rows read between two progress reports to the file's side.
    static constexpr long long kProgressRows = 16384;

    explicit ChunkQueue(std::size_t window) : window_(window) {}

    // The planner's side: waits for room; false once stopped. `span`: how
    // many key values the range covers, where the planner counts them.
    bool plan(KeyRange range, double span = 0);
    void planned();
    // A reader's side: the next range to read and its place; false when
    // there are no more, or when stopped.
    bool take(std::size_t& place, KeyRange& range);
    // A piece of the range at `place` that more pieces follow. Waits while
    // the pieces ahead of the file fill the window, unless the file waits
    // for this one; false once stopped.
    bool deliverPiece(std::size_t place, Chunk chunk);
    // The range's last piece, or its only one; `rangeRows`: the rows of
    // all its pieces, when it came in several.
    void deliver(std::size_t place, Chunk chunk, long long rangeRows = -1);
    // Rows read by a reader since it last said; every kProgressRows of
    // them, the file's side hears of it.
    void countRows(long long rows);
    // Rows to format a chunk into: the memory of a written chunk again
    // when there is one, so that the pages stay mapped and are not faulted
    // in anew for every chunk.
    std::unique_ptr<FormattedRows> emptyRows(std::size_t capacity);
    // The file's side, once a chunk is written.
    void reuse(std::unique_ptr<FormattedRows> rows);

    // What the file's side waits for: the next chunk in order, rows read
    // by the readers (a count), or the end (nothing left).
    struct End {};
    using Next = std::variant<Chunk, long long, End>;
    // Waits for it. Throws the failure that stopped the others.
    Next next();

    // The first failure of any side ends the others' waits.
    void fail(const core::Failure& failure);
    void stop();

    // Chunks planned so far.
    std::size_t chunks() const;
    // Rows read so far by every reader, for the progress shown.
    long long rowsRead() const;
    // Formatted bytes per row so far, for sizing the chunks still to plan;
    // 0 before the first chunk.
    double bytesPerRow() const;
    // Rows per key value of the last range read whose span was given (the
    // key's density where the readers are, not over gaps long passed);
    // negative before the first of them.
    double rowsPerKey() const;

private:
    std::size_t window_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    struct Piece {
        Chunk chunk;
        bool last = true;
    };
    bool expected(std::size_t place, std::size_t piece) const { return place == written_ && piece == piece_; }
    void keep(std::size_t place, Chunk chunk, bool last);

    std::deque<std::pair<std::size_t, KeyRange>> ranges_;
    std::map<std::size_t, double> spans_;                      // of the ranges planned with one
    std::map<std::size_t, std::size_t> delivered_;             // pieces of each range so far
    std::map<std::pair<std::size_t, std::size_t>, Piece> done_;  // by range and piece
    std::size_t piece_ = 0;                                    // of the range being written
    std::vector<std::unique_ptr<FormattedRows>> spare_;
    std::size_t planned_ = 0;
    std::size_t written_ = 0;
    bool allPlanned_ = false;
    bool stopped_ = false;
    std::optional<core::Failure> failure_;
    long long rowsRead_ = 0;
    long long rowsReported_ = 0;
    long long measuredRows_ = 0;
    long long measuredBytes_ = 0;
    double rowsPerKey_ = -1;
};

}  // namespace exporter
