#include "export/Export.h"

#include "core/Failure.h"
#include "db/Connection.h"
#include "db/Errors.h"
#include "db/Identifier.h"
#include "db/Operations.h"
#include "db/RecordSet.h"
#include "export/OutputFile.h"
#include "export/RowStream.h"
#include "export/Sink.h"
#include "export/SinkFactory.h"
#include "platform/ThreadWake.h"
#include "report/ErrorReport.h"
#include "report/Handler.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace exporter {
namespace {

// The server's own statement must stop when the export does; the
// connection that says so waits no longer than this.
constexpr int kStopServerTimeout = 15;
// The server's "Unknown thread id".
constexpr int kNoSuchThread = 1094;

// Passes failures on and counts them, until the export is cancelled: what
// fails because of a cancel is not a failure.
class Reporter : public report::FailureReporter {
public:
    Reporter(ExportObserver& observer, const std::atomic<bool>& cancelled)
        : observer_(observer), cancelled_(cancelled) {}
    void report(const QString& description, const QString& location, int step) override {
        if (cancelled_.load()) return;
        ++failures_;
        observer_.report(description, location, step);
    }
    int failures() const { return failures_; }

private:
    ExportObserver& observer_;
    const std::atomic<bool>& cancelled_;
    int failures_ = 0;
};

QString itemName(const ExportItem& item) {
    if (const auto* t = std::get_if<TableSource>(&item.source)) return t->table;
    return QStringLiteral("query");
}

}  // namespace

QString sessionStatement(FileType type) {
    QString statement = QStringLiteral(
        "SET NAMES utf8mb4, SESSION sql_select_limit = 18446744073709551615, "
        "SESSION sql_mode = REPLACE(@@SESSION.sql_mode, 'PAD_CHAR_TO_FULL_LENGTH', '')");
    // An SQL file loads TIMESTAMP values in UTC, whatever either session's zone.
    if (type == FileType::Sql) statement += QStringLiteral(", SESSION time_zone = '+00:00'");
    return statement;
}

QString sourceQuery(const Source& source, const QStringList& allColumns) {
    if (const auto* q = std::get_if<QuerySource>(&source)) return q->sql;
    const TableSource& t = std::get<TableSource>(source);
    const QStringList& names = t.columns.isEmpty() ? allColumns : t.columns;
    QString sql = QStringLiteral("SELECT ") + (names.isEmpty() ? QStringLiteral("*") : db::quoteIdentifierList(names)) +
                  QStringLiteral(" FROM ") + db::quoteIdentifier(t.table);
    if (!t.where.isEmpty()) sql += QStringLiteral(" WHERE ") + t.where;
    return sql;
}

const TableSource* singleTable(const ExportRequest& request) {
    if (request.items.size() != 1) return nullptr;
    return std::get_if<TableSource>(&request.items.front().source);
}

void raiseNoResultSet() {
    throw core::Failure(db::kErrResultShape,
                        QStringLiteral("The statement returned no result set, so there are no rows to export."));
}

void checkResultShape(const db::RecordSet& result, const Source& source) {
    if (!result.hasResult()) raiseNoResultSet();
    const auto* table = std::get_if<TableSource>(&source);
    if (table == nullptr || table->columns.isEmpty()) return;
    const qsizetype got = result.fieldCount();
    if (got != table->columns.size())
        throw core::Failure(db::kErrResultShape, QStringLiteral("The statement returned ") + QString::number(got) +
                                                     QStringLiteral(" columns where ") +
                                                     QString::number(table->columns.size()) +
                                                     QStringLiteral(" were chosen."));
}

// One run of an export: its steps in the order they are numbered.
struct Export::Run {
    // One file being written.
    struct Output {
        std::unique_ptr<db::RecordSet> rs;
        bool haveResult = false;
        long long estimate = -1;
        OutputFile file;
        std::optional<core::Failure> outputFailure;  // known before the first row, reported at its step
        std::unique_ptr<Sink> sink;
        StreamOutcome streamed;
        long long ambiguousValues = 0;  // counted by the sink before it goes
        QStringList sinkWarnings;       // what the sink noted, kept likewise
    };

    Run(Export& e, ExportObserver& o)
        : owner(e),
          request(e.request_),
          observer(o),
          reporter(o, e.cancelled_),
          h(reporter, report::handlerLocation(QStringLiteral("Form4"), QStringLiteral("PushButton4_Click"))) {}

    Export& owner;
    const ExportRequest& request;
    ExportObserver& observer;
    Reporter reporter;
    report::Handler h;
    ExportOutcome outcome;
    std::unique_ptr<db::Connection> connection;
    std::vector<std::unique_ptr<Output>> outputs;
    bool sessionSent = false;
    bool statementRunning = false;  // a statement of ours may still run on the server
    unsigned long serverThread = 0;

    bool stopped() {
        if (!owner.cancelled_.load()) return false;
        outcome.cancelled = true;
        outcome.failures = reporter.failures();
        return true;
    }

    bool connected() const { return connection && connection->isOpen(); }

    // 118: the connection, with the login as the request holds it.
    void open() {
        connection = std::make_unique<db::Connection>();
        connection->open(request.connection);
        serverThread = connection->threadId();
    }

    // The statements the first round trip carries before the first source:
    // the session's settings and, for several files, one snapshot for all.
    void sendSessionStatements(std::vector<std::function<void()>>& answers) {
        if (sessionSent) return;
        sessionSent = true;
        db::Connection& c = *connection;
        c.send(sessionStatement(request.format.type));
        answers.push_back([&c] { c.skipSent(); });
        const bool query = std::any_of(request.items.begin(), request.items.end(), [](const ExportItem& i) {
            return std::holds_alternative<QuerySource>(i.source);
        });
        if (request.items.size() > 1) {
            c.send(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
            answers.push_back([&c] { c.skipSent(); });
            c.send(QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY"));
            answers.push_back([&c] { c.skipSent(); });
            sendSnapshotCheck(answers);
        } else if (query) {
            // A statement that would change data is refused by the server.
            c.send(QStringLiteral("START TRANSACTION READ ONLY"));
            answers.push_back([&c] { c.skipSent(); });
        }
    }

    // Tables whose engine keeps no snapshot: their rows may change while
    // the others are read.
    void sendSnapshotCheck(std::vector<std::function<void()>>& answers) {
        QStringList names;
        for (const ExportItem& item : request.items)
            if (const auto* t = std::get_if<TableSource>(&item.source)) names << db::quoteString(t->table);
        if (names.isEmpty()) return;
        db::Connection& c = *connection;
        c.send(QStringLiteral("SELECT TABLE_NAME, ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                              "DATABASE() AND TABLE_TYPE = 'BASE TABLE' AND ENGINE NOT IN ('InnoDB', 'RocksDB', "
                              "'TokuDB') AND TABLE_NAME IN (") +
               names.join(QStringLiteral(", ")) + QLatin1Char(')'));
        answers.push_back([this, &c] {
            db::RecordSet rs;
            rs.openSent(c, false);
            for (; rs.hasResult() && !rs.Eof(); rs.MoveNext())
                observer.warn(QStringLiteral("Table ") + rs.value(0).toString() + QStringLiteral(" (") +
                              rs.value(1).toString() +
                              QStringLiteral(") keeps no snapshot: rows changed in it during the export may "
                                             "or may not be in its file."));
        });
    }

    // Reads the answers of statements sent in one round trip, in order.
    // After a failure the rest of the answers, the rows of a statement
    // among them, would still come: the connection is given up instead, and
    // a statement still pending on the server is stopped there.
    void readAnswers(std::vector<std::function<void()>>& answers) {
        std::size_t i = 0;
        try {
            for (; i < answers.size(); ++i) answers[i]();
        } catch (...) {
            const bool pendingAfter = i + 1 < answers.size();
            answers.clear();
            connection->Close();
            if (!owner.cancelled_.load()) {
                if (pendingAfter)
                    stopServerStatement();
                else
                    statementRunning = false;
            }
            throw;
        }
        answers.clear();
    }

    // 120: the statement that reads the rows, sent with whatever else the
    // round trip carries; its result is checked before a row is read.
    void query(const ExportItem& item, Output& out) {
        if (!connected()) db::raiseClosed();
        db::Connection& c = *connection;
        std::vector<std::function<void()>> answers;
        sendSessionStatements(answers);
        QStringList allColumns;
        const auto* table = std::get_if<TableSource>(&item.source);
        if (table && table->columns.isEmpty()) {
            // The whole table is every column, hidden ones too: "*" leaves
            // those out.
            c.send(db::tableColumnsStatement(table->table));
            answers.push_back([&c, &allColumns] { allColumns = db::readTableColumns(c); });
            readAnswers(answers);
        }
        if (table && request.estimateRows) {
            c.send(db::rowEstimateStatement(table->table));
            answers.push_back([&c, &out] { out.estimate = db::readRowEstimate(c); });
        }
        out.rs = std::make_unique<db::RecordSet>();
        c.send(sourceQuery(item.source, allColumns));
        statementRunning = true;
        answers.push_back([&c, &out] { out.rs->openSent(c, true); });
        readAnswers(answers);
        if (!out.rs->hasResult()) statementRunning = false;
        try {
            checkResultShape(*out.rs, item.source);
        } catch (...) {
            // Its rows are not wanted: the stream is abandoned, and the
            // connection with it.
            out.rs->Close();
            connection->Close();
            stopServerStatement();
            throw;
        }
        out.haveResult = true;
    }

    // Known before any row is read: whether the output can be written. Its
    // report waits for the write steps, so reports keep their order.
    void openOutput(const ExportItem& item, Output& out) {
        try {
            out.file.setStop(&owner.cancelled_);
            out.file.open(item.outputPath);
        } catch (const core::Failure& f) {
            out.outputFailure = f;
        }
        if (!out.file.isOpen()) return;
        try {
            out.sink = makeSink(request, item, out.rs->columns(), out.file);
            out.sink->start();
        } catch (const core::Failure& f) {
            out.file.discard();
            out.outputFailure = f;
        }
    }

    // 140 to 160: every row, then the read failure that ended them early.
    void rows(Output& out) {
        h.loop(
            140,
            [&]() -> int {
                if (!out.haveResult) db::raiseClosed();
                return out.outputFailure ? 0 : 1;  // nothing is read when nothing can be written
            },
            [&](long long) {
                const long long estimate = out.estimate;
                const auto show = [&](long long n) {
                    observer.showBytes(static_cast<long long>(out.file.size()));
                    observer.showProgress(n, estimate);
                };
                show(0);
                out.streamed = streamRows(*out.rs, *out.sink, show, owner.cancelled_);
                if (out.streamed.complete) statementRunning = false;
                if (out.streamed.writeFailure && out.streamed.writeFailure->number() == kErrReaderGone)
                    outcome.readerGone = true;
                if (owner.cancelled_.load()) return;
                show(out.streamed.rows);
                h.step(160, [&] {
                    if (out.streamed.readFailure) throw *out.streamed.readFailure;
                });
            });
        outcome.rows += out.streamed.rows;
    }

    bool whole(const Output& out) const {
        return out.haveResult && !out.outputFailure && !out.streamed.readFailure && !out.streamed.writeFailure &&
               out.streamed.complete;
    }

    // A whole file is finished at once: its closing bytes written and its
    // buffers freed, so the files that wait for one another to be complete
    // hold no memory but their descriptors. What fails here fails the write.
    void finish(Output& out) {
        try {
            out.sink->finish();
            out.ambiguousValues = out.sink->ambiguousValues();
            out.sinkWarnings = out.sink->warnings();
            out.sink.reset();
            out.file.finishWriting();
        } catch (const core::Failure& f) {
            out.streamed.writeFailure = f;
            if (f.number() == kErrReaderGone) outcome.readerGone = true;
        }
    }

    // 184: every file completed and put in its target's place, in turn; none
    // while any of them is incomplete.
    void replace() {
        for (const auto& out : outputs) {
            if (out->outputFailure) throw core::Failure(52, QStringLiteral("Bad file name or number"));
            if (out->streamed.writeFailure) throw *out->streamed.writeFailure;
        }
        const bool all = outputs.size() == request.items.size() &&
                         std::all_of(outputs.begin(), outputs.end(), [&](const auto& o) { return whole(*o); });
        // A stream cut short must not replace the old file with part of it,
        // nor may a cancelled one.
        if (!all || owner.cancelled_.load()) return;
        for (const auto& out : outputs) {
            outcome.bytes += static_cast<long long>(out->file.size());
            outcome.ambiguousValues += out->ambiguousValues;
            for (const QString& warning : out->sinkWarnings) observer.warn(warning);
        }
        for (const auto& out : outputs) {
            out->file.commit();
            // What the new file could not keep of the old one's properties.
            for (const QString& w : out->file.warnings()) observer.warn(w);
        }
        outcome.replaced = true;
    }

    // After a cancel, the statement the server may still run (sorting
    // before its first row, or sending rows into a link that is gone)
    // stops too, or it would hold its locks for as long as it takes.
    void stopServerStatement() {
        if (!statementRunning || serverThread == 0) return;
        statementRunning = false;
        db::ConnectionParams params = request.connection;
        params.connectTimeout = std::min(params.connectTimeout > 0 ? params.connectTimeout : kStopServerTimeout,
                                         kStopServerTimeout);
        params.readTimeout = params.connectTimeout;
        try {
            db::killQuery(params, serverThread);
        } catch (const core::Failure& f) {
            // Gone already: the server ended the connection and its statement.
            if (f.number() == kNoSuchThread) return;
            observer.warn(QStringLiteral("The server may still be running the export's statement: ") +
                          f.description());
        }
    }

    ExportOutcome cancelled() {
        stopServerStatement();
        for (const auto& out : outputs) out->file.discard();
        return outcome;
    }

    ExportOutcome run() {
        if (stopped()) return outcome;
        // 100 and 102 create the connection and result objects, 104 to 116
        // set their properties: nothing of that can fail here.
        h.step(118, [&] { open(); });
        if (stopped()) return cancelled();
        const int count = static_cast<int>(request.items.size());
        for (int i = 0; i < count; ++i) {
            const ExportItem& item = request.items[static_cast<std::size_t>(i)];
            if (count > 1) observer.showItem(i, count, itemName(item));
            outputs.push_back(std::make_unique<Output>());
            Output& out = *outputs.back();
            h.step(120, [&] { query(item, out); });
            if (stopped()) return cancelled();
            if (out.haveResult) openOutput(item, out);
            if (stopped()) return cancelled();
            if (h.test(122, [&] { return request.headerLine; })) {
                h.step(136, [&] {
                    if (out.haveResult && out.sink) out.sink->header();
                });
            }
            rows(out);
            if (stopped()) return cancelled();
            if (whole(out)) finish(out);
            // With several files nothing will be replaced once one fails.
            if (count > 1 && !whole(out)) break;
            if (count > 1 && i + 1 < count) out.rs->Close();
        }
        h.step(180, [&] {
            for (const auto& out : outputs)
                if (out->outputFailure) throw *out->outputFailure;
        });
        // 182 let window events run; the window runs on a thread of its own.
        h.step(184, [&] { replace(); });
        h.step(186, [&] {
            for (const auto& out : outputs) out->file.discard();
        });
        if (!outcome.replaced && stopped()) return cancelled();
        outcome.failures = reporter.failures();
        return outcome;
    }
};

Export::Export(ExportRequest request) : request_(std::move(request)) { platform::ThreadWake::install(); }

ExportOutcome Export::run(ExportObserver& observer) {
    thread_ = ::pthread_self();
    running_.store(true);
    db::InterruptScope scope(&interrupt_);
    Run run(*this, observer);
    ExportOutcome outcome = run.run();
    running_.store(false);
    return outcome;
}

void Export::cancel() {
    cancelled_.store(true);
    interrupt_.set();
    // A write into a pipe that takes no more bytes ends only when woken.
    if (running_.load() && !::pthread_equal(thread_, ::pthread_self())) platform::ThreadWake::wake(thread_);
}

}  // namespace exporter
