#include "export/ExportJob.h"

#include "db/Connection.h"
#include "db/ConnectionString.h"
#include "db/Errors.h"
#include "db/Identifier.h"
#include "db/Operations.h"
#include "db/RecordSet.h"
#include "export/OutputFile.h"
#include "export/ProgressSampler.h"
#include "export/RowStream.h"
#include "export/RowWriter.h"
#include "shell/Blocking.h"
#include "report/ErrorReport.h"
#include "core/Failure.h"
#include "report/Handler.h"

#include <mysql.h>

#include <QCoreApplication>

#include <atomic>
#include <optional>

namespace exporter {
namespace {

QString columnList(const QStringList& columns) {
    if (columns.isEmpty()) return QStringLiteral("*");
    QStringList quoted;
    for (const QString& c : columns) quoted << db::quoteIdentifier(c);
    return quoted.join(QStringLiteral(", "));
}

QString query(const ExportRequest& request, const QString& columns) {
    QString sql = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + db::quoteIdentifier(request.table);
    if (!request.where.isEmpty()) sql += QStringLiteral(" WHERE ") + request.where;
    return sql;
}

state::WizardState loginOf(const ExportRequest& request) {
    state::WizardState s;
    s.Server = request.server;
    s.User = request.user;
    s.Password = request.password;
    s.Database = request.database;
    s.Port = request.port;
    return s;
}

// Passes failures on and counts them, until the job is cancelled: what
// fails because of a cancel is not a failure.
class JobReporter : public report::FailureReporter {
public:
    JobReporter(ExportObserver& observer, const shell::Cancellation& cancellation)
        : observer_(observer), cancellation_(cancellation) {}
    void report(const QString& description, const QString& location, int step) override {
        if (cancellation_.cancelled()) return;
        ++failures_;
        observer_.report(description, location, step);
    }
    int failures() const { return failures_; }

private:
    ExportObserver& observer_;
    const shell::Cancellation& cancellation_;
    int failures_ = 0;
};

}  // namespace

QString ExportQuery(const ExportRequest& request) { return query(request, columnList(request.columns)); }

ExportJob::ExportJob(ExportRequest request)
    : request_(std::move(request)), query_(ExportQuery(request_)), cancellation_(std::make_unique<shell::Cancellation>()) {}

ExportJob::~ExportJob() = default;

void ExportJob::cancel() { cancellation_->cancel(); }

ExportOutcome ExportJob::run(ExportObserver& observer) {
    shell::Cancellation& cancellation = *cancellation_;
    ExportOutcome outcome;
    JobReporter reporter(observer, cancellation);
    report::Handler h(reporter, report::handlerLocation(QStringLiteral("Form4"), QStringLiteral("PushButton4_Click")));
    // Shared with the connecting worker, which a cancel leaves to finish on
    // its own. Declared before the result so the result is released first.
    std::shared_ptr<db::Connection> connection;
    std::unique_ptr<db::RecordSet> rs;
    OutputFile out;
    // Whatever way the run ends, a cancel no longer reaches the connection
    // once it is released.
    struct ForgetInterrupt {
        shell::Cancellation& c;
        ~ForgetInterrupt() { c.clearInterrupt(); }
    } forgetInterrupt{cancellation};
    const auto stopped = [&] {
        if (!cancellation.cancelled()) return false;
        outcome.cancelled = true;
        outcome.failures = reporter.failures();
        return true;
    };
    if (stopped()) return outcome;

    h.step(100, [&] { connection = std::make_shared<db::Connection>(); });
    h.step(102, [&] { rs = std::make_unique<db::RecordSet>(); });
    // 104: no line list; lines stream to the file as rows arrive.
    // 106 to 110, 188 and 190 (the Finish button and the pointer) belong to the page.
    // 112: rows stream from the server instead of being held on the client.
    h.step(112, [&] { core::need(connection).CursorLocation = db::adUseServer; });
    h.step(114, [&] { core::need(connection).CommandTimeout = request_.commandTimeout; });
    h.step(116, [&] {
        db::Connection& c = core::need(connection);
        c.ConnectionTimeout = request_.connectTimeout;
        c.Link = request_.link;
    });
    const QString connectionString = db::BuildConnectionString(loginOf(request_));
    h.step(118, [&] {
        core::need(connection);
        // A connect cannot be interrupted: a cancel stops waiting for it.
        shell::runBlockingUnless([connection, connectionString] { connection->Open(connectionString); }, cancellation);
    });
    if (stopped()) return outcome;
    if (connection && connection->isOpen()) {
        MYSQL* handle = connection->handle();
        // Shuts the socket down, so a read that waits for the server returns.
        if (!cancellation.setInterrupt([handle] { mariadb_cancel(handle); }) && stopped()) return outcome;
    }

    long long estimate = -1;
    if (connection && connection->isOpen())
        estimate = shell::runBlocking([&] { return db::EstimateRowCount(*connection, request_.table); });
    h.step(120, [&] {
        if (!connection || !rs) db::raiseClosed();
        shell::runBlocking([&] { rs->Open(query_, *connection, db::adOpenForwardOnly); });
    });
    if (stopped()) return outcome;
    const bool haveResult = rs && rs->isOpen();

    // Known before any row is read: whether the output can be written. Its
    // report waits for the write steps, so reports keep their order.
    std::optional<core::Failure> outputFailure;
    if (haveResult) {
        try {
            shell::runBlocking([&] { out.open(request_.outputPath); });
        } catch (const core::Failure& f) {
            outputFailure = f;
        }
    }
    if (stopped()) return outcome;
    // The file's format: the plain one unless other options are chosen.
    std::optional<RowWriter> writer;
    if (haveResult) {
        writer.emplace(request_.format, request_.separator.toUtf8(), columnKinds(*rs));
        if (out.isOpen()) writer->start(out);
    }

    if (h.test(122, [&] { return request_.headerLine; })) {
        h.step(136, [&] {
            if (haveResult && out.isOpen()) writer->header(out, columnNames(*rs));
        });
    }

    StreamOutcome streamed;
    h.loop(
        140, [&]() -> int {
            if (!haveResult) db::raiseClosed();
            return outputFailure ? 0 : 1;  // nothing is read when nothing can be written
        },
        [&](long long) {
            std::atomic<long long> rows{0};
            ProgressSampler progress(rows, [&](long long n) { observer.showProgress(n, estimate); });
            streamed = shell::runBlocking([&] { return streamRows(*rs, *writer, out, rows, &cancellation.flag()); });
            if (cancellation.cancelled()) return;
            progress.finish();
            h.step(160, [&] {
                if (streamed.readFailure) throw *streamed.readFailure;
            });
        });
    if (stopped()) return outcome;
    outcome.rows = streamed.rows;

    h.step(180, [&] {
        if (outputFailure) throw *outputFailure;
    });
    h.step(182, [] { QCoreApplication::processEvents(); });
    h.step(184, [&] {
        if (outputFailure) throw core::Failure(52, QStringLiteral("Bad file name or number"));
        if (streamed.writeFailure) throw *streamed.writeFailure;
        // A stream cut short must not replace the old file with part of it,
        // nor may a cancelled one.
        if (!haveResult || streamed.readFailure || cancellation.cancelled()) return;
        outcome.bytes = static_cast<long long>(out.size());
        shell::runBlocking([&] { out.commit(); });
        outcome.replaced = true;
    });
    h.step(186, [&] { out.discard(); });
    if (!outcome.replaced && stopped()) return outcome;
    outcome.failures = reporter.failures();
    return outcome;
}

}  // namespace exporter
