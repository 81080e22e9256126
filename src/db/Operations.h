#pragma once

#include "db/ConnectionParams.h"

#include <QString>
#include <QStringList>

namespace db {

class Connection;

// Opens a connection with the login and lets it go. Silent: every failure
// of opening gives false.
bool CanConnect(const ConnectionParams& params);

// "SHOW TABLES;" on an open connection: the names in the server's order,
// unsorted and unfiltered; the result is closed once they are read.
QStringList ListTables(Connection& connection);

// The base tables of the connection's database, and its views too when
// asked, in the server's order ("SHOW FULL TABLES"); sequences and the
// server's own views are left out.
QStringList exportableTables(Connection& connection, bool views);

// The statement whose one value is the server's estimate of a table's rows
// in the connection's database (none for a view or without rights).
QString rowEstimateStatement(const QString& table);
// That statement's answer, sent before: the estimate, or -1. Never throws
// for a missing estimate.
long long readRowEstimate(Connection& connection);

// The statement that lists a table's columns from the server's catalogue,
// in table order, hidden (INVISIBLE) ones included.
QString tableColumnsStatement(const QString& table);
// Its answer, sent before: the names, or none when the catalogue does not
// know the table.
QStringList readTableColumns(Connection& connection);

}  // namespace db
