#pragma once

#include "core/Defaults.h"
#include "db/ConnectionParams.h"
#include "export/request/FormatOptions.h"
#include "export/request/KeyRange.h"
#include "export/request/Partitioning.h"
#include "export/request/Resume.h"
#include "export/request/Watermark.h"

#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

namespace exporter {

// Rows of one table: the chosen columns (every column, hidden ones too, in
// table order when none is chosen) of the rows the condition keeps.
struct TableSource {
    TableSource() = default;
    TableSource(QString t, QStringList c = {}, QString w = {}, KeyRange r = {})
        : table(std::move(t)), columns(std::move(c)), where(std::move(w)), range(std::move(r)) {}

    QString table;        // as the server lists it, unquoted
    QStringList columns;  // unquoted names in file order
    QString where;        // a condition in SQL, written by the user; empty: every row
    KeyRange range;       // the rows of a range of its key (a shard); whole by default
    std::optional<Watermark> watermark;  // an incremental run's rows; none: every row
    bool ordered = false;  // read in the order of the range's key (a journaled export's)
};

// Rows of one statement the user wrote.
struct QuerySource {
    QString sql;
};

using Source = std::variant<TableSource, QuerySource>;

// One file of an export and where its rows come from.
struct ExportItem {
    Source source;
    QString outputPath;  // "-": standard output
};

// How each table's rows are spread: over several connections, into files
// of a limited size, or into one of several shards. The defaults read over
// one connection into one file.
struct Spread {
    int jobs = 1;              // connections reading each table, in one snapshot
    long long splitRows = 0;   // rows per file (part); 0: no limit
    long long splitBytes = 0;  // bytes per part before compression; 0: no limit
    int shard = 0;             // which key range, from 1; 0: the whole table
    int shards = 0;            // of how many
    long long chunkBytes = 0;  // formatted bytes a chunk holds; 0: by the number of connections
    int lockWaitSeconds = 10;  // for the lock that gives the connections one snapshot

    bool splits() const { return splitRows > 0 || splitBytes > 0; }
};

// Whether the export writes a manifest of its files beside them, and the
// facts of the run only its caller knows.
struct ManifestChoice {
    bool write = false;
    QString tool;     // the program and its version
    QString command;  // the command line that asked for the export, without secrets
};

// A connection that waits as long as an export may: the server can take
// long before its first row.
inline db::ConnectionParams exportConnection() {
    db::ConnectionParams p;
    p.connectTimeout = core::defaults::ExportConnectTimeout;
    p.readTimeout = core::defaults::ExportReadTimeout;
    return p;
}

// Everything one export needs, as a value: copied when the export starts,
// so nothing the running export reads can change under it.
struct ExportRequest {
    db::ConnectionParams connection = exportConnection();
    // One file each. With more than one, every table is read in one
    // consistent snapshot and no old file is replaced before all are done.
    std::vector<ExportItem> items;

    QString separator = QLatin1String(core::defaults::Separator);
    bool headerLine = true;
    FormatOptions format;
    Spread spread;
    Partitioning partitioning;  // none by default: the item's rows in one file (or its parts)
    // Whether to ask the server how many rows to expect, for a progress
    // display that shows a share of the whole.
    bool estimateRows = true;
    ManifestChoice manifest;
    ResumeChoice resume;  // none by default: an export is all or none
};

// The request's one item's table source, for the many places that export
// a single table; nullptr for a query.
const TableSource* singleTable(const ExportRequest& request);

}  // namespace exporter
