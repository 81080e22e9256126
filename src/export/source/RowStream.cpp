/*
 * Copies an open result's rows into a sink, reports progress and watches for cancellation, and
 * keeps read failures apart from write failures.
 */
#include "export/source/RowStream.h"

#include "db/RecordSet.h"
#include "export/formats/Sink.h"

namespace exporter {

StreamOutcome streamRows(db::RecordSet& rs, Sink& sink, const std::function<void(long long)>& progress,
                         const std::stop_token& stop) {
    StreamOutcome outcome;
    long long written = 0;
    try {
        while (!rs.Eof()) {
            sink.row(rs.rowData(), rs.rowLengths());
            // Progress comes at row 1024, 2048 and so on; a stop is noticed only there, up to 1023
            // rows late.
            if ((++written & 1023) == 0) {
                progress(written);
                if (stop.stop_requested()) {
                    outcome.cancelled = true;
                    break;
                }
            }
            try {
                rs.MoveNext();
            } catch (const core::Failure& f) {
                outcome.readFailure = f;
                break;
            }
        }
        outcome.complete = rs.Eof() && !outcome.readFailure && !outcome.cancelled;
    } catch (const core::Failure& f) {
        // A sink failure leaves complete false; rows counts only the rows the sink accepted.
        outcome.writeFailure = f;
    }
    outcome.rows = written;
    return outcome;
}

}  // namespace exporter
