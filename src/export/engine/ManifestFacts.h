#pragma once

#include "export/output/Manifest.h"
#include "export/request/ExportRequest.h"

#include <map>
#include <memory>
#include <vector>

namespace exporter {

class DatasetWriter;
class PartWriter;
class ServerSession;

// Where the binary log stood at the session's snapshot; none where the
// server keeps none or does not say.
std::optional<BinlogPosition> snapshotPosition(ServerSession& session);

// What an export's manifest says, gathered as the export runs: when it
// began, where the server's binary log stood at its snapshot, and, once
// every file is finished, each file's facts.
class ManifestFacts {
public:
    explicit ManifestFacts(const ExportRequest& request);

    // Asked in the session's snapshot: where the binary log stood (none
    // where the server keeps none or does not say), and the tables'
    // column types as the catalogue writes them.
    void readServer(ServerSession& session);
    // Once every row is read, in the same snapshot: each table's rows
    // counted and summed on the server, to be asked again later.
    // A dataset's rows are counted and summed per partition folder; a
    // resumed export's, read in several snapshots, are not.
    void readFigures(ServerSession& session, const std::vector<PartWriter*>& writers,
                     const std::vector<DatasetWriter*>& datasets = {});
    // Every file the writers finished, with the time now as the end; a
    // dataset's manifest lies in its folder. A resumed export's files each
    // name the snapshot of the run they were read in.
    Manifest manifest(const std::vector<PartWriter*>& writers, const std::vector<DatasetWriter*>& datasets = {}) const;

private:
    // Whether parts kept from an earlier run are among the files.
    bool resumed() const;
    ManifestSource sourceOf(const PartWriter& writer, const QString& folder) const;
    ManifestSource sourceOf(const DatasetWriter& dataset) const;
    void readFigure(ServerSession& session, const DatasetWriter& dataset);
    void addDataset(Manifest& m, const DatasetWriter& dataset) const;
    std::vector<ManifestColumn> columnsOf(const QString& source, const std::vector<db::Column>& columns,
                                          bool table) const;

    const ExportRequest& request_;
    QDateTime started_;
    std::optional<BinlogPosition> snapshot_;
    std::map<std::pair<QString, QString>, QString> columnTypes_;  // by table and column
    std::map<const PartWriter*, ServerFigure> figures_;
    std::map<const DatasetWriter*, ServerFigure> datasetFigures_;
};

}  // namespace exporter
