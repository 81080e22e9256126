#include "export/source/ServerSession.h"

#include "core/Failure.h"
#include "db/Connection.h"
#include "db/Errors.h"
#include "db/Identifier.h"
#include "db/Operations.h"
#include "db/RecordSet.h"
#include "db/ServerErrors.h"
#include "export/request/ExportObserver.h"
#include "export/request/KeyNumber.h"
#include "export/source/ResultColumns.h"
#include "export/source/TableQuery.h"

#include <QDateTime>
#include <QTimeZone>

namespace exporter {
namespace {

bool connectedNow(const std::unique_ptr<db::Connection>& c) { return c && c->isOpen(); }


}  // namespace

void stopOnServer(const db::ConnectionParams& login, const std::vector<unsigned long>& threads,
                  ExportObserver& observer) {
    try {
        db::endConnections(login, threads);
    } catch (const core::Failure& f) {
        observer.warn((threads.size() == 1 ? QStringLiteral("The server may still be running the export's statement: ")
                                           : QStringLiteral("The server may still be running the export's statements: ")) +
                      f.description());
    }
}

ServerSession::ServerSession(const ExportRequest& request, const SessionPlan& plan, ExportObserver& observer,
                             std::stop_token stop)
    : request_(request), plan_(plan), observer_(observer), stop_(std::move(stop)) {}

ServerSession::~ServerSession() = default;

void ServerSession::open() {
    connection_ = std::make_unique<db::Connection>();
    connection_->open(request_.connection);
    serverThread_ = connection_->threadId();
}

db::Connection& ServerSession::connected() {
    if (!connectedNow(connection_)) db::raiseClosed();
    return *connection_;
}

void ServerSession::begin() {
    Answers answers;
    sendOpening(answers);
    readAnswers(answers);
}

void ServerSession::close() {
    if (connection_) connection_->Close();
}

void ServerSession::sendOpening(Answers& answers) {
    if (openingSent_) return;
    openingSent_ = true;
    db::Connection& c = *connection_;
    const QStringList statements = plan_.openingStatements();
    for (qsizetype i = 0; i < statements.size(); ++i) {
        c.send(statements[i]);
        const bool listsTables = i + 1 == statements.size() && plan_.asksForTablesWithoutSnapshot();
        if (!listsTables) {
            answers.push_back([&c] { c.skipSent(); });
            continue;
        }
        answers.push_back([this, &c] {
            db::RecordSet rs;
            rs.openSent(c, false);
            for (; rs.hasResult() && !rs.Eof(); rs.MoveNext())
                observer_.warn(QStringLiteral("Table ") + rs.value(0).toString() + QStringLiteral(" (") +
                               rs.value(1).toString() +
                               QStringLiteral(") keeps no snapshot: rows changed in it during the export may or "
                                              "may not be in its file."));
        });
    }
}

// Reads the answers of statements sent in one round trip, in order. After
// a failure the rest of the answers, the rows of a statement among them,
// would still come: the connection is given up instead, and a statement
// still pending on the server is stopped there.
void ServerSession::readAnswers(Answers& answers) {
    std::size_t i = 0;
    try {
        for (; i < answers.size(); ++i) answers[i]();
    } catch (...) {
        const bool pendingAfter = i + 1 < answers.size();
        answers.clear();
        connection_->Close();
        // A cancelled statement is stopped when the export ends; one that
        // failed there has ended there.
        if (pendingAfter)
            stopStatement();
        else if (!stop_.stop_requested())
            statementRunning_ = false;
        throw;
    }
    answers.clear();
}

// A query runs only once the server has said, preparing it without
// running it, that it returns rows: a read-only transaction alone lets
// through what commits by itself (DROP, TRUNCATE, ALTER, SET GLOBAL, a
// procedure, SELECT ... INTO OUTFILE).
void ServerSession::checkReturnsRows(const QString& sql) {
    std::vector<db::Column> columns;
    bool rows = false;
    try {
        rows = db::preparedColumns(*connection_, sql, columns);
    } catch (const core::Failure& f) {
        if (f.code() != core::serverError(db::server::kNotPreparable)) throw;
        throw core::Failure(core::UsageError::NoResultSet,
                            QStringLiteral("The statement was not run: the server cannot say before running it that "
                                           "it only returns rows (") +
                                f.description() + QStringLiteral(")."));
    }
    if (!rows)
        throw core::Failure(core::UsageError::NoResultSet,
                            QStringLiteral("The statement returns no rows: it would change data or settings, so it "
                                           "was not run and nothing was changed."));
}

std::unique_ptr<db::RecordSet> ServerSession::query(const ExportItem& item, long long& estimate) {
    db::Connection& c = connected();
    Answers answers;
    sendOpening(answers);
    QStringList catalogue;
    const auto* table = std::get_if<TableSource>(&item.source);
    // The whole table is every column, hidden ones too.
    if (table && table->columns.isEmpty())
        answers.push_back([&catalogue, read = askTableColumns(c, table->table)] { catalogue = read(); });
    // What follows depends on these answers: the catalogue names the
    // columns, and a query is checked before it is sent.
    const auto* query = std::get_if<QuerySource>(&item.source);
    if (query != nullptr || (table && table->columns.isEmpty())) readAnswers(answers);
    if (query != nullptr) {
        checkReturnsRows(query->sql);
        c.send(plan_.queryTransaction());
        answers.push_back([&c] { c.skipSent(); });
    }
    estimate = -1;
    if (table && request_.estimateRows) {
        c.send(db::rowEstimateStatement(table->table));
        answers.push_back([&c, &estimate] { estimate = db::readRowEstimate(c); });
    }
    auto rs = std::make_unique<db::RecordSet>();
    c.send(sourceQuery(item.source, catalogue));
    statementRunning_ = true;
    answers.push_back([&c, &rs] { rs->openSent(c, true); });
    readAnswers(answers);
    if (!rs->hasResult()) statementRunning_ = false;
    try {
        checkResultShape(*rs, item.source);
    } catch (...) {
        // Its rows are not wanted: the stream is abandoned, and the
        // connection with it.
        rs->Close();
        connection_->Close();
        stopStatement();
        throw;
    }
    return rs;
}

void ServerSession::stopStatement() {
    if (!statementRunning_ || serverThread_ == 0) return;
    statementRunning_ = false;
    stopOnServer(request_.connection, {serverThread_}, observer_);
}

std::map<QString, KeyChoice> ServerSession::tableKeys(const QStringList& tables) {
    db::Connection& c = connected();
    c.send(tableKeysStatement(tables));
    return readTableKeys(c, tables);
}

QStringList ServerSession::tableColumns(const QString& table) { return askTableColumns(connected(), table)(); }

long long ServerSession::rowEstimate(const QString& table) {
    db::Connection& c = connected();
    c.send(db::rowEstimateStatement(table));
    return db::readRowEstimate(c);
}

std::vector<db::Column> ServerSession::columnsOf(const QString& statement, const Source& source) {
    return exporter::columnsOf(connected(), statement, source);
}

long long ServerSession::number(const QString& statement) {
    db::RecordSet rs;
    rs.Open(statement, connected());
    return rs.value(0).toLongLong();
}

bool ServerSession::integerWatermark(const QString& table, const QString& column) {
    db::RecordSet type;
    type.Open(QStringLiteral("SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                             "TABLE_NAME = %1 AND COLUMN_NAME = %2")
                  .arg(db::quoteString(table), db::quoteString(column)),
              connected());
    if (type.Eof())
        throw core::Failure(core::UsageError::NotAWatermark,
                            QStringLiteral("The table %1 has no column %2.").arg(table, column));
    const QString kind = type.value(0).toString().toLower();
    if (kind != QLatin1String("timestamp") && !isIntegerType(kind))
        throw core::Failure(core::UsageError::NotAWatermark,
                            QStringLiteral("The column %1 of %2 is a %3: an incremental export follows a TIMESTAMP "
                                           "that the server sets as rows are written, or an integer it hands out "
                                           "in rising order.")
                                .arg(column, table, kind.toUpper()));
    return kind != QLatin1String("timestamp");
}

namespace {

// The least value of `all` (the uncommitted view) that `seen` (the
// snapshot) does not hold as often, both in rising order; `seen` is read to
// its end meanwhile, its greatest value in `greatest`.
std::optional<KeyNumber> firstPending(db::RecordSet& seen, db::RecordSet& all, std::optional<KeyNumber>& greatest) {
    const auto value = [](const db::RecordSet& rs) { return keyNumber(rs.value(0).toString().toLatin1()).value_or(0); };
    const auto next = [&] {
        greatest = value(seen);
        seen.MoveNext();
    };
    std::optional<KeyNumber> pending;
    for (; !all.Eof() && !pending; all.MoveNext()) {
        const KeyNumber v = value(all);
        while (!seen.Eof() && value(seen) < v) next();
        if (!seen.Eof() && value(seen) == v)
            next();
        else
            pending = v;
    }
    // Read to its end: a stream left half read would end the connection.
    while (!seen.Eof()) next();
    return pending;
}

// Microseconds since 1970 as a UTC time of the state ("2026-12-10 21:00:00.000000").
QByteArray utcText(KeyNumber micros) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(micros / 1000), QTimeZone::utc());
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.")).toLatin1() +
           QByteArray::number(static_cast<qint64>(micros % 1000000)).rightJustified(6, '0');
}

// Now, and the start of the earliest statement still running that may
// write, in microseconds since 1970.
KeyNumber earliestWriting(db::Connection& connection) {
    db::RecordSet running;
    running.Open(QStringLiteral(
                     "SELECT ROUND(UNIX_TIMESTAMP(NOW(6)) * 1000000), ROUND(MIN(UNIX_TIMESTAMP(NOW(6)) * 1000000 - "
                     "TIME_MS * 1000)) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() AND "
                     "COMMAND IN ('Query', 'Execute') AND IFNULL(INFO, '') NOT REGEXP "
                     "'^[[:space:]]*(SELECT|SHOW|SET|KILL)'"),
                 connection);
    KeyNumber earliest = keyNumber(running.value(0).toString().toLatin1()).value_or(0);
    if (!running.value(1).isNull())
        earliest = std::min(earliest, keyNumber(running.value(1).toString().toLatin1()).value_or(earliest));
    return earliest;
}

}  // namespace

std::optional<QByteArray> ServerSession::watermarkBound(const TableSource& table) {
    const Watermark& w = *table.watermark;
    const QString column = db::quoteIdentifier(w.column);
    // Read first: what starts later is timed later.
    const KeyNumber writing = w.integer ? 0 : earliestWriting(connected());
    const QString value = w.integer ? column : QStringLiteral("ROUND(UNIX_TIMESTAMP(%1) * 1000000)").arg(column);
    const QStringList terms = TableQuery::watermarkTerms(Watermark{w.column, w.from, std::nullopt, w.integer});
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(value, db::quoteIdentifier(table.table));
    if (!terms.isEmpty()) sql += QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ") + column;
    // What transactions not yet committed wrote is seen only by a session
    // that reads uncommitted rows, opened after the snapshot.
    db::Connection pending;
    pending.open(request_.connection);
    pending.Execute(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"));
    db::RecordSet seen, all;
    seen.OpenStreamed(sql, connected());
    all.OpenStreamed(sql, pending);
    std::optional<KeyNumber> greatest;
    const std::optional<KeyNumber> first = firstPending(seen, all, greatest);
    if (w.integer) {
        if (first) return keyText(*first);
        return greatest ? std::optional<QByteArray>(keyText(*greatest + 1)) : std::nullopt;
    }
    // A second's margin for the clock's steps.
    return utcText(std::min(writing, first.value_or(writing)) - 1000000);
}

std::optional<KeyValue> ServerSession::keyValue(const QString& statement) {
    return keyValueOf(connected(), statement);
}

std::vector<KeyValue> ServerSession::keyValues(const QString& statement) {
    return keyValuesOf(connected(), statement);
}

}  // namespace exporter
