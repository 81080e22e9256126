#include "export/ExportTable.h"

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
#include "shell/ErrorReport.h"
#include "shell/Failure.h"
#include "shell/Handler.h"

#include <QCoreApplication>

#include <atomic>
#include <memory>
#include <optional>

namespace exporter {
namespace {

[[noreturn]] void noResult() {
    throw shell::Failure(db::kErrNotOpen, QStringLiteral("Operation is not allowed when the object is closed."));
}

}  // namespace

QString ExportQuery(const shell::WizardState& state) {
    return QStringLiteral("SELECT ") + state.ColumnList + QStringLiteral(" FROM ") +
           db::quoteIdentifier(state.TableName);
}

void ExportTable(const shell::WizardState& state, shell::FailureReporter& reporter, OutputPage& page,
                 shell::ProgramEnd& programEnd, const ExportRequest& request) {
    shell::Handler h(reporter, shell::handlerLocation(QStringLiteral("Form4"), QStringLiteral("PushButton4_Click")));
    // Declared before the result so the result is released first.
    std::unique_ptr<db::Connection> connection;
    std::unique_ptr<db::RecordSet> rs;
    OutputFile out;

    h.step(100, [&] { connection = std::make_unique<db::Connection>(); });
    h.step(102, [&] { rs = std::make_unique<db::RecordSet>(); });
    // 104: no line list; lines stream to the file as rows arrive.
    if (h.test(106, [&] { return page.finishCaption() == QLatin1String(kExitCaption); })) {
        h.step(108, [&] { programEnd.end(); });
        return;
    }
    h.step(110, [&] { page.setPointer(shell::Pointer::Busy); });
    // 112: rows stream from the server instead of being held on the client.
    h.step(112, [&] { connection->CursorLocation = db::adUseServer; });
    h.step(114, [&] { connection->CommandTimeout = request.commandTimeout; });
    h.step(116, [&] {
        connection->ConnectionTimeout = request.connectTimeout;
        connection->Link = request.link;
    });
    const QString connectionString = db::BuildConnectionString(state);
    h.step(118, [&] { shell::runBlocking([&] { connection->Open(connectionString); }); });

    long long estimate = -1;
    if (connection && connection->isOpen())
        estimate = shell::runBlocking([&] { return db::EstimateRowCount(*connection, state.TableName); });
    const QString query = ExportQuery(state);
    h.step(120, [&] {
        if (!connection || !rs) noResult();
        shell::runBlocking([&] { rs->Open(query, *connection, db::adOpenForwardOnly, db::adLockReadOnly); });
    });
    const bool haveResult = rs && rs->isOpen();

    // Known before any row is read: whether the output can be written. Its
    // report waits for the write steps, so reports keep their order.
    std::optional<shell::Failure> outputFailure;
    if (haveResult) {
        try {
            out.open(state.OutputPath);
        } catch (const shell::Failure& f) {
            outputFailure = f;
        }
    }
    // The file's format: the plain one unless other options are chosen.
    std::optional<RowWriter> writer;
    if (haveResult) {
        writer.emplace(request.format, state.Separator.toUtf8(), columnKinds(*rs));
        if (out.isOpen()) writer->start(out);
    }

    if (h.test(122, [&] { return state.HeaderLine; })) {
        h.step(136, [&] {
            if (haveResult && out.isOpen()) writer->header(out, columnNames(*rs));
        });
    }

    StreamOutcome streamed;
    h.loop(
        140, [&]() -> int {
            if (!haveResult) noResult();
            return outputFailure ? 0 : 1;  // nothing is read when nothing can be written
        },
        [&](long long) {
            std::atomic<long long> rows{0};
            ProgressSampler progress(rows, [&](long long n) { page.showProgress(n, estimate); });
            streamed = shell::runBlocking([&] { return streamRows(*rs, *writer, out, rows); });
            progress.finish();
            h.step(160, [&] {
                if (streamed.readFailure) throw *streamed.readFailure;
            });
        });

    h.step(180, [&] {
        if (outputFailure) throw *outputFailure;
    });
    h.step(182, [] { QCoreApplication::processEvents(); });
    h.step(184, [&] {
        if (outputFailure) throw shell::Failure(52, QStringLiteral("Bad file name or number"));
        if (streamed.writeFailure) throw *streamed.writeFailure;
        // A stream cut short must not replace the old file with part of it.
        if (haveResult && !streamed.readFailure) shell::runBlocking([&] { out.commit(); });
    });
    h.step(186, [&] { out.discard(); });
    h.step(188, [&] { page.setFinishCaption(QLatin1String(kExitCaption)); });
    h.step(190, [&] {
        page.resetProgress();
        page.setPointer(shell::Pointer::Default);
    });
}

}  // namespace exporter
