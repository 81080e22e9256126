#pragma once

#include "db/Column.h"
#include "export/request/ExportRequest.h"
#include "export/source/TableKey.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace db {
class Connection;
class RecordSet;
}  // namespace db

namespace exporter {

class ExportObserver;

// What the session sends besides the rows' statements, as the export's
// plan says: in its first round trip, before the first file's statement,
// the session's settings and for several files a snapshot; what a query
// runs in.
class SessionPlan {
public:
    virtual ~SessionPlan() = default;
    // Their answers carry no rows, but the last one's when
    // asksForTablesWithoutSnapshot(): the tables (name, engine) whose
    // engine keeps no snapshot.
    virtual QStringList openingStatements() const = 0;
    virtual bool asksForTablesWithoutSnapshot() const = 0;
    // Sent once the server has said a query only returns rows; empty for a
    // table.
    virtual QString queryTransaction() const = 0;
};

// The export's one connection to the server, and the only sender on it.
// Its statements go in as few round trips as they allow; a statement that
// may still run on the server when the export ends early is stopped there
// too. Failures are raised as core::Failure.
class ServerSession {
public:
    ServerSession(const ExportRequest& request, const SessionPlan& plan, ExportObserver& observer,
                  std::stop_token stop);
    ~ServerSession();
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    // Connects with the request's login.
    void open();
    // Sends the session's own statements now (its settings, a snapshot),
    // rather than with the first query.
    void begin();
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

    // What the catalogue says of the tables' keys.
    std::map<QString, KeyChoice> tableKeys(const QStringList& tables);
    // A table's columns, as the catalogue lists them.
    QStringList tableColumns(const QString& table);
    // The server's estimate of a table's rows, or -1.
    long long rowEstimate(const QString& table);
    // The columns a statement of the source's rows gives, reading none.
    std::vector<db::Column> columnsOf(const QString& statement, const Source& source);
    // The one number a statement gives (a count).
    long long number(const QString& statement);
    // The key value a statement gives (TableQuery::keyAt), or none.
    std::optional<KeyValue> keyValue(const QString& statement);
    // Every row it gives (TableQuery::partitionChecksum).
    std::vector<KeyValue> keyValues(const QString& statement);
    // Whether an incremental run's column is an integer, else a TIMESTAMP.
    // Throws core::Failure when it is missing or neither.
    bool integerWatermark(const QString& table, const QString& column);
    // Where an incremental run ends (Watermark::below), asked in the
    // export's snapshot: at the least value after `from` that a session
    // reading uncommitted rows sees and the snapshot does not (written by a
    // transaction still open, or committed since). For a time, a second
    // before that, now, or the start of a statement still running that may
    // write, whichever is earliest; for an integer, else one past the
    // greatest the snapshot holds, or none when it holds none.
    std::optional<QByteArray> watermarkBound(const TableSource& table);

private:
    using Answers = std::vector<std::function<void()>>;
    db::Connection& connected();
    void sendOpening(Answers& answers);
    void readAnswers(Answers& answers);
    void checkReturnsRows(const QString& sql);

    const ExportRequest& request_;
    const SessionPlan& plan_;
    ExportObserver& observer_;
    std::stop_token stop_;
    std::unique_ptr<db::Connection> connection_;
    unsigned long serverThread_ = 0;
    bool openingSent_ = false;
    bool statementRunning_ = false;
};

// Ends the connections `threads` on the server with their statements
// (db::endConnections); a warning says so when that cannot be done.
void stopOnServer(const db::ConnectionParams& login, const std::vector<unsigned long>& threads,
                  ExportObserver& observer);

}  // namespace exporter
