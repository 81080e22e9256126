#pragma once

#include <QString>

#include <chrono>

namespace testsupport {

// The server's id of a statement another connection runs in `database`
// whose text holds `fragment` (and, when given, in the thread state
// `state`, such as "User sleep"); 0 when there is none. Asked on a
// connection of its own, with the test login.
long long runningStatement(const QString& database, const QString& fragment, const QString& state = {});
// Waits until there is one: its id, or 0 after `deadline`.
long long waitForStatement(const QString& database, const QString& fragment, const QString& state = {},
                           std::chrono::milliseconds deadline = std::chrono::seconds(30));

}  // namespace testsupport
