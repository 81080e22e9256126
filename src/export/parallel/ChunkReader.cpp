#include "export/parallel/ChunkReader.h"

#include "db/Connection.h"
#include "db/RecordSet.h"
#include "export/formats/FileTypes.h"
#include "export/formats/RawRowSink.h"
#include "export/formats/RowKeys.h"
#include "export/parallel/IntegerChunks.h"
#include "export/parallel/SeekChunks.h"
#include "export/source/TableKey.h"

#include <algorithm>
#include <cmath>

namespace exporter {
namespace {

constexpr long long kMostRowsPerChunk = 1'000'000;
// Rows of a chunk while nothing tells how large a row is: the catalogue
// says 0 of a table loaded and not analysed since. The first chunks read
// tell, and size the ones after them.
constexpr long long kRowsBeforeMeasured = 1000;

// The part of the bounds after `lower`.
KeyRange rest(const KeyRange& bounds, const std::optional<KeyValue>& lower) {
    KeyRange r = bounds;
    r.after = lower;
    return r;
}

// One range's rows, in one statement, in pieces of two chunks at most: a
// range far denser than the planner guessed is never held whole, and one a
// little larger than planned (the rows' sizes vary) stays in one piece.
void readRange(db::Connection& connection, const ChunkedTable& table, ChunkQueue& queue, std::size_t place,
               const KeyRange& range, const std::stop_token& stop) {
    const auto startPiece = [&](std::unique_ptr<FormattedRows>& rows, std::unique_ptr<Sink>& formatter) {
        rows = queue.emptyRows(table.chunkBytes + table.chunkBytes / 4);
        formatter = table.rawRows ? std::make_unique<RawRowSink>(rows->bytes, table.columns.size())
                                  : table.request.format.type->chunkFormatter({table.request, table.item, table.columns, *rows});
    };
    std::unique_ptr<FormattedRows> rows;
    std::unique_ptr<Sink> formatter;
    startPiece(rows, formatter);
    db::RecordSet rs;
    rs.OpenStreamed(table.query.rows(range, true), connection);
    long long counted = 0;
    for (; !rs.Eof(); rs.MoveNext()) {
        formatter->row(rs.rowData(), rs.rowLengths());
        rows->ends.push_back(rows->bytes.size());
        if (!table.keyColumns.empty()) {
            appendRowKey(rows->keys, rs.rowData(), rs.rowLengths(), table.keyColumns);
            rows->keyEnds.push_back(rows->keys.size());
        }
        if ((++counted & 1023) == 0) {
            queue.countRows(1024);
            if (stop.stop_requested()) core::raiseCancelled();
        }
        if (rows->bytes.size() >= 2 * table.chunkBytes) {
            if (!queue.deliverPiece(place, {std::move(rows), formatter->counts()})) core::raiseCancelled();
            startPiece(rows, formatter);
        }
    }
    queue.countRows(counted & 1023);
    queue.deliver(place, {std::move(rows), formatter->counts()}, counted);
}

// A single ascending integer key's first and last values in the bounds:
// two lookups in its index.
std::optional<std::pair<KeyNumber, KeyNumber>> integerEnds(db::Connection& connection, const ChunkedTable& table) {
    const std::vector<KeyColumn>& key = table.bounds.key;
    if (key.size() != 1 || !key.front().integer || key.front().descending) return std::nullopt;
    const std::optional<KeyValue> ends = keyValueOf(connection, table.query.keyEnds(table.bounds));
    if (!ends || ends->size() != 2) return std::nullopt;
    const auto least = keyNumber(ends->at(0));
    const auto greatest = keyNumber(ends->at(1));
    if (!least || !greatest) return std::nullopt;
    return std::make_pair(*least, *greatest);
}

// Each chunk's end found by asking the server for the key so many rows
// further on: any key, at the cost of reading the key's index as far.
void walkChunks(db::Connection& connection, const ChunkedTable& table, ChunkQueue& queue) {
    std::optional<KeyValue> lower = table.bounds.after;
    for (;;) {
        const long long rows = rowsPerChunk(table, queue.bytesPerRow());
        std::optional<KeyValue> upper =
            keyValueOf(connection, table.query.keyAt(rest(table.bounds, lower), rows - 1));
        const bool last = !upper;
        if (last) upper = table.bounds.upTo;
        KeyRange chunk = table.bounds;
        chunk.after = lower;
        chunk.upTo = upper;
        if (!queue.plan(std::move(chunk))) return;
        if (last) break;
        lower = std::move(upper);
    }
    queue.planned();
}

}  // namespace

long long rowsPerChunk(const ChunkedTable& table, double measured) {
    const double perRow = measured > 0 ? measured : table.rowBytes;
    const long long most = perRow > 0 ? kMostRowsPerChunk : kRowsBeforeMeasured;
    return std::clamp<long long>(std::llround(double(table.chunkBytes) / std::max(1.0, perRow)), 1, most);
}

void planChunks(db::Connection& connection, const ChunkedTable& table, ChunkQueue& queue) {
    try {
        if (const auto ends = integerEnds(connection, table))
            planByArithmetic(table, queue, ends->first, ends->second);
        else if (!planBySeeking(connection, table, queue))
            walkChunks(connection, table, queue);
    } catch (const core::Failure& f) {
        queue.fail(f);
        throw;
    }
}

void readChunks(db::Connection& connection, const ChunkedTable& table, ChunkQueue& queue, std::stop_token stop) {
    try {
        std::size_t place = 0;
        KeyRange range;
        while (queue.take(place, range)) readRange(connection, table, queue, place, range, stop);
    } catch (const core::Failure& f) {
        queue.fail(f);
        throw;
    }
}

}  // namespace exporter
