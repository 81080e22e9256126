#pragma once

#include "db/Column.h"
#include "export/engine/ItemFiles.h"
#include "export/engine/ResumeJournal.h"
#include "export/formats/Sink.h"
#include "export/request/ExportRequest.h"
#include "export/source/RowStream.h"

#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace db {
class RecordSet;
}

namespace exporter {

class HashingTarget;
class OutputTarget;
class StagedFileTarget;
class TargetBuffer;
class TargetOpener;
struct FormattedRows;

// What a finished file holds, for the export's manifest.
struct WrittenPart {
    QString path;
    long long rows = 0;
    long long bytes = 0;  // on disk
    QByteArray sha256;    // lower-case hex; empty unless the request wants a manifest
    std::optional<int> run;  // a journaled part's: the run it was read in (JournalRun::number)
};

// The file or files of one item: made before the first row is read (so what
// would stop them is known at once), rows streamed in, finished when whole.
// With a split (Spread::splits) the rows go into numbered parts, each a
// complete file of its type, a new one begun before the row after a part
// reached its limit. A part's buffer, sink and compressor go when it is
// finished; only its target waits for the commit. Until the export commits
// them, the targets keep their old files.
//
// Journaled (ExportRequest::resume), each part is made durable in the
// staging folder as soon as it is finished and listed in the journal with
// its last key; the parts kept from an earlier run come first, the new
// ones are numbered on, and the commit moves them all from the staging
// folder into place.
class PartWriter : public ItemFiles {
public:
    PartWriter(const ExportRequest& request, const ExportItem& item, const TargetOpener& targets,
               std::stop_token stop);
    ~PartWriter() override;
    PartWriter(const PartWriter&) = delete;
    PartWriter& operator=(const PartWriter&) = delete;

    // A journaled export's: the run its new parts are read in, and a
    // shard's range as the journal keeps it. Before open().
    void journal(JournalRun run, std::optional<KeyRange> bounds);
    // Makes the (first) file and its sink for the result's columns, and
    // the journal's head where it keeps no part yet. Throws core::Failure
    // when it cannot be written that way.
    void open(const std::vector<db::Column>& columns);
    // The line or row of column names, at the start of every part.
    void header();
    StreamOutcome stream(db::RecordSet& rows, const std::function<void(long long rows)>& progress);
    // One row into the part being written, for a writer that is never
    // split (a partition of a dataset). Throws core::Failure.
    void row(const char* const* values, const unsigned long* lengths);
    // Rows formatted on another thread, in their place, and what their
    // formatter counted. Throws core::Failure.
    void write(const FormattedRows& rows, const ValueCounts& counts);
    // After the last row: the closing bytes written, buffers freed. Throws
    // core::Failure.
    void finish();
    // A finished item waits for the others without its descriptors.
    void park();
    // Drops every file written; the targets keep their old ones. Never throws.
    void discard() noexcept override;

    // Every file written, in order.
    std::vector<OutputTarget*> targets() const override;
    // Bytes appended to every file so far.
    long long bytesSoFar() const;
    // Bytes the finished files hold, as they lie on disk (compressed where
    // they are).
    long long bytes() const override;
    // The files written, in order: the shard's name, each part's.
    QStringList paths() const override { return paths_; }
    // Once finished: each file's rows, bytes and hash, in order.
    std::vector<WrittenPart> written() const;
    // Journaled: the runs its parts were read in, in order; none otherwise.
    std::vector<JournalRun> runs() const;
    const ExportItem& item() const { return item_; }
    const std::vector<db::Column>& columns() const { return columns_; }
    // What the finished files hold differently from the values read.
    long long ambiguousValues() const override { return counts_.ambiguous; }
    // What the files' sinks and targets had to say, once they are in place.
    QStringList warnings() const override;
    // After the commit: files left by an earlier export beyond the last
    // part go, so no part of another export is taken for one of this.
    void removeOlderParts() override;

private:
    class Parts;
    std::map<long long, QString> olderParts(long long written) const;
    std::map<long long, QString> olderObjects(long long written) const;
    long long partCount() const;
    // The finished part into the staging folder and the journal.
    void journalPart();
    void keepKey(const char* const* values, const unsigned long* lengths);
    void openPart();
    void finishPart();
    // Whether the row just written filled the part.
    bool partFull() const;
    void nextPartIfFull();

    const ExportRequest& request_;
    const ExportItem& item_;
    const TargetOpener& opener_;
    std::stop_token stop_;
    std::vector<db::Column> columns_;
    std::vector<std::unique_ptr<OutputTarget>> targets_;
    std::vector<std::size_t> sizes_;         // bytes appended to each finished part
    std::vector<std::size_t> sent_;          // bytes its target took: compressed, where it is
    std::vector<long long> rows_;            // rows of each finished part
    std::vector<HashingTarget*> hashes_;     // of each part, when a manifest is wanted
    QStringList paths_;                      // of every part begun
    std::unique_ptr<TargetBuffer> buffer_;   // of the part being written
    std::unique_ptr<Sink> sink_;
    bool headerLine_ = false;
    long long partRows_ = 0;
    bool full_ = false;
    ValueCounts counts_;
    QStringList warnings_;
    // Journaled: the journal, every part staged (the kept ones first), and
    // where the key is among the columns and its last value written.
    std::optional<Journal> journal_;
    JournalRun run_;
    bool runJournaled_ = false;  // its line is in the journal
    std::vector<std::unique_ptr<OutputTarget>> staged_;
    std::vector<std::size_t> keyAt_;
    std::string lastKey_;
};

}  // namespace exporter
