#pragma once

#include "shell/MessageBoxes.h"
#include "shell/Pointer.h"
#include "shell/WizardState.h"

#include <QString>
#include <functional>

namespace shell {
class Handler;
}

namespace db {

class Connection;

inline constexpr const char* kConnectionSuccessful = "Connection successful.";
inline constexpr const char* kCouldNotConnect =
    "Could not connect. Please check with your administrator. Make sure you are allowed to "
    "connect to your database remotely and not just through web-based control panels.";

// Opens a connection with the current login fields and lets it go. Silent:
// every failure of opening gives false.
bool CanConnect(const shell::WizardState& state);

// The login page's "Test Connection": busy pointer, open, then one of the two
// fixed messages, default pointer. The driver's own text is never shown.
void TestConnection(const shell::WizardState& state, shell::MessageBoxes& boxes,
                    const std::function<void(shell::Pointer)>& setPointer);

// Where the table listing goes: the table page's list.
class TableList {
public:
    virtual ~TableList() = default;
    virtual void clear() = 0;
    virtual void add(const QString& name) = 0;
};

// Steps 110 to 124 of the login page's "Next >": "SHOW TABLES;" on an open
// connection, each name added in the server's order, then result and
// connection closed. Failures go to the handler with their step numbers.
void ListTables(shell::Handler& handler, Connection& connection, TableList& list);

// The server's estimate of a table's rows in the connection's database, or
// -1 when it has none (a view, no database, no rights). Cheap and silent.
long long EstimateRowCount(Connection& connection, const QString& table);

}  // namespace db
