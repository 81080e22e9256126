/*
 * Finds another session's running statement by querying information_schema.PROCESSLIST on a
 * separate watcher connection, and repeats that lookup until a match appears.
 */
#include "support/ServerStatements.h"

#include "db/Connection.h"
#include "db/Identifier.h"
#include "db/RecordSet.h"
#include "support/TestServer.h"
#include "support/Waiting.h"

namespace testsupport {

// Opens a new connection on every call and excludes its own session. The fragment is matched
// anywhere in the statement text. Only the first row the server returns is used; 0 when there is
// no row.
long long runningStatement(const QString& database, const QString& fragment, const QString& state) {
    db::Connection watcher;
    watcher.open(login());
    // In this test's database only: other tests run the same statements.
    QString sql = QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() AND DB = ") +
                  db::quoteString(database) + QStringLiteral(" AND INFO LIKE ") +
                  db::quoteString(QLatin1Char('%') + fragment + QLatin1Char('%'));
    // An empty state adds no condition, so any thread state matches.
    if (!state.isEmpty()) sql += QStringLiteral(" AND STATE = ") + db::quoteString(state);
    auto rs = watcher.Execute(sql);
    return rs->Eof() ? 0 : rs->value(0).toLongLong();
}

long long waitForStatement(const QString& database, const QString& fragment, const QString& state,
                           std::chrono::milliseconds deadline) {
    long long id = 0;
    // The assignment inside the predicate keeps the last lookup's result in id, which is nonzero
    // once a statement was found.
    waitUntil([&] { return (id = runningStatement(database, fragment, state)) != 0; }, deadline);
    return id;
}

}  // namespace testsupport
