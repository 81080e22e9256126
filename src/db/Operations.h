#pragma once

#include "state/WizardState.h"

#include <QString>
#include <QStringList>

namespace db {

class Connection;

// Opens a connection with the current login fields and lets it go. Silent:
// every failure of opening gives false.
bool CanConnect(const state::WizardState& state);

// "SHOW TABLES;" on an open connection: the names in the server's order,
// unsorted and unfiltered; the result is closed once they are read.
QStringList ListTables(Connection& connection);

// The server's estimate of a table's rows in the connection's database, or
// -1 when it has none (a view, no database, no rights). Cheap and silent.
long long EstimateRowCount(Connection& connection, const QString& table);

}  // namespace db
