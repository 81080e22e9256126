#pragma once

#include "export/RowWriter.h"
#include "core/Failure.h"

#include <QStringList>

#include <atomic>
#include <optional>
#include <vector>

namespace db {
class RecordSet;
}

namespace exporter {

class OutputFile;

// What the format needs of each column of an open result, in result order.
std::vector<ColumnKind> columnKinds(const db::RecordSet& rs);
// The result's column names, in result order.
QStringList columnNames(const db::RecordSet& rs);

struct StreamOutcome {
    long long rows = 0;  // lines written
    std::optional<core::Failure> readFailure;   // the server or the link
    std::optional<core::Failure> writeFailure;  // the output file
    bool cancelled = false;
};

// Writes every remaining row of an open result, one line each, from the
// current record to the end. The hot loop: each byte goes from the library's
// row buffer to the output buffer once. May run off the user-interface
// thread: `rows` is updated every 1024 rows for a progress display, and a
// set `cancel` is noticed at the same moments.
StreamOutcome streamRows(db::RecordSet& rs, RowWriter& writer, OutputFile& out, std::atomic<long long>& rows,
                         const std::atomic<bool>* cancel = nullptr);

}  // namespace exporter
