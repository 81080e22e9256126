#pragma once

#include "db/ConnectionParams.h"
#include "export/request/ExportRequest.h"

#include <QString>
#include <QStringList>

namespace cli {

// The tables and views of the login's database, in the server's order;
// none when the server cannot be asked.
QStringList tablesOf(const db::ConnectionParams& login);

// What a failure for a table the server does not have (error 1146) adds:
// "; did you mean orders?" for the first table of the request that the
// database lacks and whose name is close to one it has; empty otherwise.
QString missingTableHint(const exporter::ExportRequest& request, const QStringList& tables);

}  // namespace cli
