#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace exporter {

// What manifest.json says of an export, as values: the engine gathers the
// facts, the output writes them (ManifestFile.h).

// The format of the manifest; a reader refuses a newer one.
inline constexpr int kManifestFormat = 1;
inline constexpr const char* kManifestName = "manifest.json";
inline constexpr const char* kSuccessName = "_SUCCESS";

// Where the server's binary log stood when the export's snapshot began.
struct BinlogPosition {
    QString file;
    long long position = 0;
};

// A snapshot that files of a resumed export were read in: one for each
// run that wrote some of them.
struct ManifestSnapshot {
    QDateTime started;  // UTC, when the run's snapshot began
    std::optional<BinlogPosition> binlog;
};

struct ManifestColumn {
    QString name;
    QString serverType;  // "BIGINT UNSIGNED", "DECIMAL(10,2)", ...
    QString fileType;    // what the file holds it as: "text", "INT64", ...
};

// The rows of a key range, each key value as text (binary ones as 0x and hex).
struct ManifestRange {
    QStringList key;
    std::optional<QStringList> after;
    std::optional<QStringList> upTo;
};

// A partition column's value as a dataset's folder names it: none for
// NULL (and the empty value, which shares its folder); a number is written
// as one.
struct PartitionValue {
    enum class Kind { Text, Integer, Float };
    QString column;
    std::optional<QByteArray> value;
    Kind kind = Kind::Text;
};

// What the server said of one partition folder's rows.
struct PartitionRows {
    QString path;  // the folder, relative to the manifest: "year=2024/region=eu"
    long long rows = 0;
    QString checksum;
};

// What the server said of a table's rows in the export's snapshot, and the
// statement that asks it again.
struct ServerFigure {
    QString statement;
    long long rows = 0;
    QString checksum;
    std::vector<PartitionRows> partitions;  // of a partitioned dataset, each folder's
};

// One table or query of the export and the names its files take.
struct ManifestSource {
    QString name;                         // the table, or "query"
    std::vector<ManifestColumn> columns;  // in file order
    QString names;                        // relative to the manifest; {part} for a part's number
    std::optional<ServerFigure> server;   // a table's
    QStringList partitionBy;              // a dataset's partition columns, in the folders' order
};

struct ManifestFile {
    QString path;    // relative to the manifest's folder
    QString source;  // ManifestSource::name
    long long rows = 0;
    long long bytes = 0;
    QByteArray sha256;  // lower-case hex
    std::optional<ManifestRange> range;
    std::optional<std::vector<PartitionValue>> partition;  // a dataset's file's
    std::optional<int> snapshot;  // a resumed export's: the index of its snapshot in Manifest::snapshots
};

struct Manifest {
    QString folder;  // where manifest.json and _SUCCESS go
    QString fileType;  // the type's word
    QString tool;
    QString command;
    QDateTime started;  // UTC
    QDateTime finished;
    std::optional<BinlogPosition> snapshot;  // none for a resumed export: its files name theirs
    std::vector<ManifestSnapshot> snapshots;  // a resumed export's, in the order of its runs
    std::vector<ManifestSource> sources;
    std::vector<ManifestFile> files;
    // How a reader counts a file's rows from its bytes ("lines", "quoted
    // lines", "parquet footer"); empty where it cannot.
    QString rowsBy;
    int headerLines = 0;  // lines of names atop each file, not rows
};

}  // namespace exporter
