#pragma once

#include "db/Column.h"
#include "export/request/ExportRequest.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace db {
class Connection;
class RecordSet;
}  // namespace db

namespace exporter {

// Sends the statement that lists a table's columns from the server's
// catalogue (every column, hidden ones too, in table order: "*" leaves the
// hidden ones out); the function returned reads its answer, so that it can
// go in one round trip with others. The one place the program asks.
std::function<QStringList()> askTableColumns(db::Connection& connection, const QString& table);

// The columns `statement` (one of the source's rows) gives, reading no row.
// Throws core::Failure when they are not what the source asks for.
std::vector<db::Column> columnsOf(db::Connection& connection, const QString& statement, const Source& source);

// Throws core::Failure when a result is not what the source asked for: no
// result at all (a statement that only counts or assigns), or another
// number of columns than chosen.
void checkResultShape(const db::RecordSet& result, const Source& source);
// The failure of a statement that returned no result set.
[[noreturn]] void raiseNoResultSet();

}  // namespace exporter
