#pragma once

#include "export/request/ExportRequest.h"
#include "export/formats/text/FieldEncoder.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace db {
class Connection;
}

namespace exporter {

// The columns an export writes, as the server reports them.
struct ResultColumns {
    QStringList names;
    std::vector<ColumnKind> kinds;
    QStringList floatColumns;  // FLOAT columns: their text is rounded
};

// A query names no table to load into: its statement names this one, for
// the user to replace.
inline constexpr const char* kLoadDataTablePlaceholder = "your_table";

// Asks the server for the columns of the request's export without reading a
// row; a query's are those of its result as the server prepares it, so it
// is not run and its column names may repeat. Failures are raised as
// core::Failure.
ResultColumns resultColumns(db::Connection& connection, const ExportRequest& request);

// The LOAD DATA LOCAL INFILE statement that reads the file the request
// writes into a table of the same columns, one statement ending in ";".
QString loadDataStatement(const ExportRequest& request, const ResultColumns& columns);

}  // namespace exporter
