#pragma once

#include "db/Column.h"
#include "export/request/ExportRequest.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace db {
class Connection;
class RecordSet;
}  // namespace db

namespace exporter {

class ExportObserver;
class Plan;

// The export's one connection to the server. Its statements go in as few
// round trips as they allow; a statement that may still run on the server
// when the export ends early is stopped there too. Failures are raised as
// core::Failure.
class ServerSession {
public:
    ServerSession(const ExportRequest& request, const Plan& plan, ExportObserver& observer, std::stop_token stop);
    ~ServerSession();
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    // Connects with the request's login.
    void open();
    // Sends the session's own statements now (its settings, a snapshot),
    // rather than with the first query.
    void begin();
    db::Connection& connection() { return *connection_; }
    // The item's rows, streamed, on their first row, after the session's
    // own statements the first time. `estimate` gets the server's estimate
    // of a table's rows when the request asks for it (else -1). Before a
    // query runs the server must say it returns rows: a statement that
    // would change data or settings is refused unrun.
    std::unique_ptr<db::RecordSet> query(const ExportItem& item, long long& estimate);
    // The rows of the last query were read to their end.
    void statementDone() { statementRunning_ = false; }
    // Ends the statement the server may still run (sorting before its first
    // row, or sending rows into a link that is gone), and with it the
    // export's connection on the server, which a blocked write there
    // would otherwise hold for as long as its timeout. A warning says so
    // when it cannot be done.
    void stopStatement();
    void close();

private:
    using Answers = std::vector<std::function<void()>>;
    void sendOpening(Answers& answers);
    void readAnswers(Answers& answers);
    void checkReturnsRows(const QString& sql);

    const ExportRequest& request_;
    const Plan& plan_;
    ExportObserver& observer_;
    std::stop_token stop_;
    std::unique_ptr<db::Connection> connection_;
    unsigned long serverThread_ = 0;
    bool openingSent_ = false;
    bool statementRunning_ = false;
};

// Throws core::Failure when a result is not what the source asked for: no
// result at all (a statement that only counts or assigns), or another
// number of columns than chosen.
void checkResultShape(const db::RecordSet& result, const Source& source);
// The failure of a statement that returned no result set.
[[noreturn]] void raiseNoResultSet();

}  // namespace exporter
