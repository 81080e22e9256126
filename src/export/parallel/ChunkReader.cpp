#include "export/parallel/ChunkReader.h"

#include "db/Connection.h"
#include "db/RecordSet.h"
#include "export/formats/FileTypes.h"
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

long long rowsPerChunk(const ChunkedTable& table, double measured) {
    const double perRow = measured > 0 ? measured : table.rowBytes;
    const long long most = perRow > 0 ? kMostRowsPerChunk : kRowsBeforeMeasured;
    return std::clamp<long long>(std::llround(double(table.chunkBytes) / std::max(1.0, perRow)), 1, most);
}

// The part of the bounds after `lower`.
KeyRange rest(const KeyRange& bounds, const std::optional<KeyValue>& lower) {
    KeyRange r = bounds;
    r.after = lower;
    return r;
}

}  // namespace

void planChunks(db::Connection& connection, const ChunkedTable& table, ChunkQueue& queue) {
    try {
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
    } catch (const core::Failure& f) {
        queue.fail(f);
        throw;
    }
}

void readChunks(db::Connection& connection, const ChunkedTable& table, ChunkQueue& queue, std::stop_token stop) {
    try {
        std::size_t place = 0;
        KeyRange range;
        while (queue.take(place, range)) {
            std::unique_ptr<FormattedRows> rows = queue.emptyRows(table.chunkBytes + table.chunkBytes / 4);
            std::unique_ptr<Sink> formatter =
                table.request.format.type->chunkFormatter({table.request, table.item, table.columns, *rows});
            db::RecordSet rs;
            rs.OpenStreamed(table.query.rows(range, true), connection);
            long long counted = 0;
            for (; !rs.Eof(); rs.MoveNext()) {
                formatter->row(rs.rowData(), rs.rowLengths());
                rows->ends.push_back(rows->bytes.size());
                if ((++counted & 1023) == 0) {
                    queue.countRows(1024);
                    if (stop.stop_requested()) core::raiseCancelled();
                }
            }
            queue.countRows(counted & 1023);
            queue.deliver(place, {std::move(rows), formatter->counts()});
        }
    } catch (const core::Failure& f) {
        queue.fail(f);
        throw;
    }
}

}  // namespace exporter
