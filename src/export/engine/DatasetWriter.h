#pragma once

#include "db/Column.h"
#include "export/engine/ItemFiles.h"
#include "export/engine/PartWriter.h"
#include "export/request/ExportRequest.h"
#include "export/source/RowStream.h"

#include <QRegularExpression>

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

namespace db {
class RecordSet;
}

namespace exporter {

class PartWriter;
class TargetOpener;
struct FormattedRows;
struct ValueCounts;

// One file of a dataset, once finished: what it holds and the partition
// it is in.
struct DatasetPart {
    WrittenPart part;
    QString folder;                                  // "a=1/b=x"
    std::vector<std::optional<QByteArray>> values;  // per partition column; none for NULL or empty
};

// The files of one item partitioned by some of its columns
// (ExportRequest::partitioning): each row, in one reading of the result,
// goes to the part of the folder its partition values name
// ("a=1/b=x/part-0001.csv"), without those columns. At most
// Partitioning::openWriters parts are written at once; rows of the other
// partitions wait in memory (Partitioning::heldBytes), so that rows of
// many partitions that come mixed do not each begin a part. When they
// hold too much, the partitions holding most get parts: the one written
// least recently finishes (holding only its target, as a split's parts do)
// and its partition's later rows wait for its next part. Every part waits
// for the export's commit.
class DatasetWriter : public ItemFiles {
public:
    DatasetWriter(const ExportRequest& request, const ExportItem& item, const TargetOpener& targets,
                  std::stop_token stop);
    ~DatasetWriter() override;
    DatasetWriter(const DatasetWriter&) = delete;
    DatasetWriter& operator=(const DatasetWriter&) = delete;

    // Finds the partition columns among the result's. Throws core::Failure
    // when one is missing or no other column is left for the files.
    void open(const std::vector<db::Column>& columns);
    // The files begin with their column names.
    void header() { header_ = true; }
    StreamOutcome stream(db::RecordSet& rows, const std::function<void(long long rows)>& progress);
    // Rows read on other threads, as RawRowSink kept them (every column,
    // the partition columns among them), each to its partition. Throws
    // core::Failure.
    void write(const FormattedRows& rows, const ValueCounts& counts);
    // After the last row: every open part finished. Throws core::Failure.
    void finish();
    // Finished parts hold no descriptor already.
    void park() {}
    long long bytesSoFar() const;

    const ExportItem& item() const { return item_; }
    // The dataset's folder, without a "/" at its end.
    const QString& root() const { return root_; }
    // The columns the files hold, and the partition columns, in the folders' order.
    const std::vector<db::Column>& columns() const { return columns_; }
    const std::vector<db::Column>& keyColumns() const { return keyColumns_; }
    // The files' names, as a manifest gives them: "year={year}/part-{part}.csv".
    QString names() const;
    // Once finished: every file, in the order they were begun.
    std::vector<DatasetPart> written() const;

    std::vector<OutputTarget*> targets() const override;
    long long bytes() const override;
    QStringList paths() const override;
    long long ambiguousValues() const override;
    QStringList warnings() const override;
    // Parts an earlier export left in the dataset's folders (its partition
    // folders' "part-NNNN" files of this type) that this one did not
    // write go, and folders left empty with them, so a reader does not take
    // the old rows for new ones; in a bucket, those objects.
    void removeOlderParts() override;
    void discard() noexcept override;

private:
    class Router;
    struct Partition {
        QString folder;                          // under the dataset's: "a=1/b=x"
        long long parts = 0;                     // begun
        PartWriter* writer = nullptr;            // of the part being written; none once it is finished
        std::list<Partition*>::iterator recent;  // its place in recent_ while it has a writer
        std::vector<std::optional<QByteArray>> values;
        // Rows waiting for a writer while it has none, laid out as
        // RawRowSink lays them out.
        std::string held;
    };

    void route(const char* const* values, const unsigned long* lengths);
    Partition& partitionOf(const char* const* values, const unsigned long* lengths);
    void begin(Partition& partition);
    void hold(Partition& partition);
    void releaseHeld(std::size_t keep);
    void replayHeld(Partition& partition);
    void finishLeastRecent();
    void makeFolders(const QString& folder);
    QStringList olderParts() const;
    QStringList olderObjects() const;
    QRegularExpression partName() const;
    // The parts' counts added up.
    long long sumOf(long long (PartWriter::*count)() const) const;

    const ExportRequest& request_;
    // The request the parts are written by: their Parquet row groups
    // smaller, so that the parts written at once hold a bounded amount
    // together however many there are.
    ExportRequest parts_;
    const ExportItem& item_;
    const TargetOpener& opener_;
    std::stop_token stop_;
    QString root_;                      // the dataset's folder, without a "/" at its end
    std::vector<std::size_t> keys_;     // the partition columns in the result, in the folders' order
    QStringList keyNames_;              // their names
    std::vector<std::size_t> kept_;     // the columns the files hold
    std::vector<db::Column> columns_;   // theirs
    std::vector<db::Column> keyColumns_;
    std::size_t resultColumns_ = 0;
    std::vector<const char*> values_;   // a row's kept values
    std::vector<unsigned long> lengths_;
    std::string key_;                   // a row's partition values, as bytes
    std::deque<ExportItem> items_;      // one per part: a PartWriter keeps its item by reference
    std::vector<std::unique_ptr<PartWriter>> writers_;
    std::vector<const Partition*> partOf_;  // of each writer
    std::unordered_map<QString, Partition> partitions_;     // by folder
    std::unordered_map<std::string, Partition*> byValues_;  // by key_
    std::list<Partition*> recent_;      // those with a writer, the latest written first
    std::vector<Partition*> holding_;   // those with rows held
    std::size_t heldBytes_ = 0;         // all they hold
    std::vector<std::string> spare_;    // emptied, their room kept for the next to wait
    std::size_t spareBytes_ = 0;        // that room
    QStringList madeFolders_;           // by this export, outer ones first
    QStringList removed_;               // older parts, once the new ones are in place
    QString failedRemoval_;             // why older objects are left
    bool header_ = false;
};

}  // namespace exporter
