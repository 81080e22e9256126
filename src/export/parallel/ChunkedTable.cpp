/*
 * Builds the statements a table read in key chunks needs, and runs the planner and the readers
 * that share a ChunkQueue. planChunks, on its own connection, asks for the key a chunk's worth of
 * rows ahead and hands each range to the queue. Each readChunks call, on another connection, takes
 * ranges, streams and formats their rows and delivers them with the place the queue gave. Both
 * turn a failure into queue.fail before rethrowing, so every side of the queue stops.
 */
#include "export/parallel/ChunkedTable.h"

#include "db/Connection.h"
#include "db/Errors.h"
#include "db/Identifier.h"
#include "db/RecordSet.h"
#include "export/formats/FileTypes.h"

#include <algorithm>
#include <cmath>

namespace exporter {
namespace {

constexpr long long kMostRowsPerChunk = 1'000'000;

const TableSource& sourceOf(const ChunkedTable& t) { return std::get<TableSource>(t.item.source); }

}  // namespace

// With no bound and no condition the result is an empty string, so the statement reads the whole
// table. The source's condition is put in parentheses so that an OR inside it cannot get past the
// AND.
QString ChunkedTable::whereFor(const std::optional<KeyValue>& lower, const std::optional<KeyValue>& upper) const {
    QStringList terms;
    if (lower) terms << key.after(*lower);
    if (upper) terms << key.upTo(*upper);
    if (!sourceOf(*this).where.isEmpty()) terms << QLatin1Char('(') + sourceOf(*this).where + QLatin1Char(')');
    return terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

QString ChunkedTable::rowsStatement(const ChunkRange& range) const {
    return QStringLiteral("SELECT ") + selectList + QStringLiteral(" FROM ") +
           db::quoteIdentifier(sourceOf(*this).table) + whereFor(range.lower, range.upper) + key.orderBy();
}

// `after` takes the place of the bounds' lower side, so the offset counts from it, and without it
// no lower term is added at all. The upper bound stays, so no boundary falls past the shard.
QString ChunkedTable::boundaryStatement(const std::optional<KeyValue>& after, long long offset) const {
    return QStringLiteral("SELECT ") + key.selectList() + QStringLiteral(" FROM ") +
           db::quoteIdentifier(sourceOf(*this).table) + whereFor(after, bounds.upper) + key.orderBy() +
           QStringLiteral(" LIMIT 1 OFFSET ") + QString::number(offset);
}

QString ChunkedTable::countStatement() const {
    return QStringLiteral("SELECT COUNT(*) FROM ") + db::quoteIdentifier(sourceOf(*this).table) +
           whereFor(bounds.lower, bounds.upper);
}

std::optional<KeyValue> keyAt(db::Connection& connection, const ChunkedTable& table,
                              const std::optional<KeyValue>& after, long long offset) {
    db::RecordSet rs;
    rs.Open(table.boundaryStatement(after, offset), connection);
    if (rs.Eof()) return std::nullopt;
    KeyValue value;
    for (int i = 0; i < rs.fieldCount(); ++i) {
        const auto raw = rs.raw(i);
        // A field with no raw bytes becomes a null QByteArray, so the value keeps one entry for
        // each field of the result.
        value.emplace_back(raw ? QByteArray(raw->data(), qsizetype(raw->size())) : QByteArray());
    }
    return value;
}

void planChunks(db::Connection& connection, const ChunkedTable& table, ChunkQueue& queue) {
    try {
        std::optional<KeyValue> lower = table.bounds.lower;
        for (;;) {
            const double measured = queue.bytesPerRow();
            // A measured size wins once readers have formatted rows. With neither a measurement
            // nor a guess the divisor is 1, so 2 MiB gives 2,097,152 rows, clamped to 1,000,000.
            // At 1 MiB and 200 bytes a row it gives 5243 rows, and the key at offset 5242 ends the
            // chunk.
            const double perRow = std::max(1.0, measured > 0 ? measured : table.rowBytes);
            const auto rows = std::clamp<long long>(std::llround(double(table.chunkBytes) / perRow), 1,
                                                    kMostRowsPerChunk);
            std::optional<KeyValue> upper = keyAt(connection, table, lower, rows - 1);
            const bool last = !upper;
            // No row that far on: this chunk runs to the bounds' upper end, or to the end of the
            // table without one.
            if (last) upper = table.bounds.upper;
            // false means the queue was stopped, so planned() is not called.
            if (!queue.plan({lower, upper})) return;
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
        ChunkRange range;
        while (queue.take(place, range)) {
            std::unique_ptr<FormattedRows> rows = queue.emptyRows(table.chunkBytes + table.chunkBytes / 4);
            std::unique_ptr<Sink> formatter =
                table.request.format.type->chunkFormatter({table.request, table.item, table.columns, *rows});
            db::RecordSet rs;
            rs.OpenStreamed(table.rowsStatement(range), connection);
            long long counted = 0;
            for (; !rs.Eof(); rs.MoveNext()) {
                formatter->row(rs.rowData(), rs.rowLengths());
                rows->ends.push_back(rows->bytes.size());
                // Progress and the stop check come every 1024 rows, and the rest is counted after
                // the loop: 2500 rows report 1024, 1024 and then 452.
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
