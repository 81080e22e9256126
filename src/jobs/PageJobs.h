#pragma once

#include "core/Fault.h"
#include "db/ConnectionParams.h"
#include "jobs/Job.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

namespace db {
class RecordSet;
}

namespace jobs {

// Opens a connection with a login and lets it go: whether the server takes
// the login. Silent; a cancelled attempt counts as not connected.
std::unique_ptr<Job<bool>> loginTestJob(db::ConnectionParams params, QObject* parent = nullptr);

// The tables of a login's database, in the server's order ("SHOW TABLES;"),
// or where the listing failed (connecting or listing).
struct TableListing {
    std::optional<QStringList> names;
    std::optional<core::Fault> fault;
};
std::unique_ptr<Job<TableListing>> tableListJob(db::ConnectionParams params, QObject* parent = nullptr);

// What the grid shows of a result: its field names, exact, and its first
// rows with every value cut short. Plain values, made off the window's
// thread.
struct PreviewSnapshot {
    QStringList names;
    std::vector<QVariantList> rows;
};

inline constexpr int kPreviewRows = 100;
// A text keeps this many characters in the grid.
inline constexpr int kShownChars = 300;
// Bytes keep this many in the grid; one more tells that more follow.
inline constexpr int kShownBytes = 32;

// The preview statement for a table: its first kPreviewRows rows.
QString PreviewQuery(const QString& table);

// The field names and up to kPreviewRows rows from the current record on.
// A text keeps its first kShownChars characters, followed by an ellipsis
// where it was cut; bytes keep kShownBytes and one more. The whole value is
// never copied.
PreviewSnapshot TakeSnapshot(db::RecordSet& result);

// The preview of a table, read with the export's session settings, or where
// it failed (connecting or reading).
struct Preview {
    std::optional<PreviewSnapshot> snapshot;
    std::optional<core::Fault> fault;
};
std::unique_ptr<Job<Preview>> previewJob(db::ConnectionParams params, QString table, QObject* parent = nullptr);

}  // namespace jobs
