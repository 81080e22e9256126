#pragma once

#include "db/Column.h"
#include "export/request/ExportRequest.h"
#include "export/output/OutputFile.h"
#include "export/source/RowStream.h"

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
struct FormattedRows;

// The file or files of one item: made before the first row is read (so what
// would stop them is known at once), rows streamed in, finished when whole.
// With a split (Spread::splits) the rows go into numbered parts, each a
// complete file of its type, a new one begun before the row after a part
// reached its limit. Until the export commits them, the targets keep their
// old files.
class PartWriter {
public:
    PartWriter(const ExportRequest& request, const ExportItem& item, std::stop_token stop);
    ~PartWriter();
    PartWriter(const PartWriter&) = delete;
    PartWriter& operator=(const PartWriter&) = delete;

    // Makes the (first) file and its sink for the result's columns. Throws
    // core::Failure when it cannot be written that way.
    void open(const std::vector<db::Column>& columns);
    // The line or row of column names, at the start of every part.
    void header();
    StreamOutcome stream(db::RecordSet& rows, const std::function<void(long long rows)>& progress);
    // Rows formatted on another thread, in their place. Throws core::Failure.
    void write(const FormattedRows& rows, const Sink& formatter);
    // After the last row: the closing bytes written, buffers freed. Throws
    // core::Failure.
    void finish();

    // The file being written (the last part).
    OutputFile& file() { return *files_.back(); }
    // Every file written, in order.
    std::vector<OutputFile*> files() const;
    // Bytes appended to every file so far.
    long long bytesSoFar() const { return static_cast<long long>(done_ + files_.back()->size()); }
    // Bytes the finished files hold.
    long long bytes() const;
    // What the finished files hold differently from the values read.
    long long ambiguousValues() const { return ambiguousValues_; }
    const QStringList& warnings() const { return warnings_; }
    // After the commit: files left by an earlier export beyond the last
    // part go, so no part of another export is taken for one of this.
    void removeOlderParts();

private:
    class Parts;
    void openPart();
    void finishPart();
    // Whether the row just written filled the part.
    bool partFull() const;
    void nextPartIfFull();

    const ExportRequest& request_;
    const ExportItem& item_;
    std::stop_token stop_;
    std::vector<db::Column> columns_;
    std::vector<std::unique_ptr<OutputFile>> files_;
    std::unique_ptr<Sink> sink_;
    bool headerLine_ = false;
    long long partRows_ = 0;
    bool full_ = false;
    std::size_t done_ = 0;  // bytes of the finished parts
    long long ambiguousValues_ = 0;
    QStringList warnings_;
};

}  // namespace exporter
