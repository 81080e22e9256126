/*
 * Streams an open result into an OutputFile through a RowWriter, writing each row's fields and
 * then its line end. Every 1024 rows it publishes the count to a shared atomic and checks the
 * cancel flag. It ends at the end of the result, on cancel, or on a read or write failure, and
 * reports which one in the StreamOutcome.
 */
#include "export/RowStream.h"

#include "db/RecordSet.h"
#include "export/OutputFile.h"

namespace exporter {

std::vector<ColumnKind> columnKinds(const db::RecordSet& rs) {
    std::vector<ColumnKind> kinds;
    for (int i = 0; i < rs.fieldCount(); ++i) kinds.push_back({rs.isBinary(i), rs.isNumeric(i)});
    return kinds;
}

QStringList columnNames(const db::RecordSet& rs) {
    QStringList names;
    for (int i = 0; i < rs.fieldCount(); ++i) names << rs.fieldName(i);
    return names;
}

StreamOutcome streamRows(db::RecordSet& rs, RowWriter& writer, OutputFile& out, std::atomic<long long>& rows,
                         const std::atomic<bool>* cancel) {
    StreamOutcome outcome;
    const int columns = rs.fieldCount();
    long long written = 0;
    try {
        while (!rs.Eof()) {
            for (int i = 0; i < columns; ++i) writer.field(out, i, rs.raw(i));
            writer.endLine(out);
            // The check follows the row's line end, so a cancelled count includes that row; 1024
            // written publishes 1024.
            if ((++written & 1023) == 0) {
                rows.store(written, std::memory_order_relaxed);
                if (cancel && cancel->load(std::memory_order_relaxed)) {
                    outcome.cancelled = true;
                    break;
                }
            }
            // Only a MoveNext failure counts as a read failure; the row already written stays
            // counted, and field or line writes that throw reach the outer catch as a write
            // failure.
            try {
                rs.MoveNext();
            } catch (const core::Failure& f) {
                outcome.readFailure = f;
                break;
            }
        }
    } catch (const core::Failure& f) {
        outcome.writeFailure = f;
    }
    // Published once more after the loop so the shared count ends exact, not at the last multiple
    // of 1024.
    rows.store(written, std::memory_order_relaxed);
    outcome.rows = written;
    return outcome;
}

}  // namespace exporter
