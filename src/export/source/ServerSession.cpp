#include "export/source/ServerSession.h"

#include "core/Failure.h"
#include "db/Connection.h"
#include "db/Errors.h"
#include "db/Operations.h"
#include "db/RecordSet.h"
#include "export/request/ExportObserver.h"
#include "export/engine/Plan.h"

#include <algorithm>

namespace exporter {
namespace {

// The connection that stops the server's statement waits no longer than this.
constexpr int kStopServerTimeout = 15;
// The server's "Unknown thread id".
constexpr int kNoSuchThread = 1094;
// The server's "This command is not supported in the prepared statement protocol yet".
constexpr int kNotPreparable = 1295;

bool connected(const std::unique_ptr<db::Connection>& c) { return c && c->isOpen(); }

}  // namespace

void raiseNoResultSet() {
    throw core::Failure(core::UsageError::NoResultSet,
                        QStringLiteral("The statement returned no result set, so there are no rows to export."));
}

void checkResultShape(const db::RecordSet& result, const Source& source) {
    if (!result.hasResult()) raiseNoResultSet();
    const auto* table = std::get_if<TableSource>(&source);
    if (table == nullptr || table->columns.isEmpty()) return;
    const qsizetype got = result.fieldCount();
    if (got != table->columns.size())
        throw core::Failure(core::UsageError::ColumnCount,
                            QStringLiteral("The statement returned %1 columns where %2 were chosen.")
                                .arg(got)
                                .arg(table->columns.size()));
}

ServerSession::ServerSession(const ExportRequest& request, const Plan& plan, ExportObserver& observer,
                             std::stop_token stop)
    : request_(request), plan_(plan), observer_(observer), stop_(std::move(stop)) {}

ServerSession::~ServerSession() = default;

void ServerSession::open() {
    connection_ = std::make_unique<db::Connection>();
    connection_->open(request_.connection);
    serverThread_ = connection_->threadId();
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
        if (f.code() != core::serverError(kNotPreparable)) throw;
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
    if (!connected(connection_)) db::raiseClosed();
    db::Connection& c = *connection_;
    Answers answers;
    sendOpening(answers);
    QStringList catalogue;
    const QString catalogueStatement = plan_.catalogueStatement(item);
    if (!catalogueStatement.isEmpty()) {
        c.send(catalogueStatement);
        answers.push_back([&c, &catalogue] { catalogue = db::readTableColumns(c); });
    }
    // What follows depends on these answers: the catalogue names the
    // columns, and a query is checked before it is sent.
    const auto* query = std::get_if<QuerySource>(&item.source);
    if (query != nullptr || !catalogueStatement.isEmpty()) readAnswers(answers);
    if (query != nullptr) {
        checkReturnsRows(query->sql);
        c.send(plan_.queryTransaction());
        answers.push_back([&c] { c.skipSent(); });
    }
    estimate = -1;
    if (const auto* t = std::get_if<TableSource>(&item.source); t && request_.estimateRows) {
        c.send(db::rowEstimateStatement(t->table));
        answers.push_back([&c, &estimate] { estimate = db::readRowEstimate(c); });
    }
    auto rs = std::make_unique<db::RecordSet>();
    c.send(plan_.rowsStatement(item, catalogue));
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
    db::ConnectionParams params = request_.connection;
    params.connectTimeout = std::min(params.connectTimeout > 0 ? params.connectTimeout : kStopServerTimeout,
                                     kStopServerTimeout);
    params.readTimeout = params.connectTimeout;
    try {
        db::killConnection(params, serverThread_);
    } catch (const core::Failure& f) {
        // Gone already: the server ended the connection and its statement.
        if (f.code() == core::serverError(kNoSuchThread)) return;
        observer_.warn(QStringLiteral("The server may still be running the export's statement: ") + f.description());
    }
}

}  // namespace exporter
