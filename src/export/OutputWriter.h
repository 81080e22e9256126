#pragma once

#include "db/Column.h"
#include "export/ExportRequest.h"
#include "export/OutputFile.h"
#include "export/RowStream.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace db {
class RecordSet;
}

namespace exporter {

class Sink;

// One file of an export: made before the first row is read (so what would
// stop it is known at once), its rows streamed in, finished when whole.
// Until the export commits it, the target keeps its old file.
class OutputWriter {
public:
    OutputWriter(const ExportRequest& request, const ExportItem& item, std::stop_token stop);
    ~OutputWriter();
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // Makes the file and its sink for the result's columns. Throws
    // core::Failure when it cannot be written that way.
    void open(const std::vector<db::Column>& columns);
    // The line or row of column names.
    void header();
    StreamOutcome stream(db::RecordSet& rows, const std::function<void(long long rows)>& progress);
    // After the last row: the file's closing bytes written, its buffers
    // freed. Throws core::Failure.
    void finish();

    OutputFile& file() { return file_; }
    // Bytes the finished file holds.
    long long bytes() const;
    // What the finished file holds differently from the values read.
    long long ambiguousValues() const { return ambiguousValues_; }
    const QStringList& warnings() const { return warnings_; }

private:
    const ExportRequest& request_;
    const ExportItem& item_;
    OutputFile file_;
    std::unique_ptr<Sink> sink_;
    long long ambiguousValues_ = 0;
    QStringList warnings_;
};

}  // namespace exporter
