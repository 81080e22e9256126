#include "export/CommandLine.h"
#include "export/ExportJob.h"
#include "export/LoadData.h"
#include "db/Connection.h"
#include "db/ConnectionString.h"
#include "core/Failure.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "platform/TemporaryFiles.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QSettings>
#include <cstdio>
#include <unistd.h>

namespace {

// --load-data: the statement on standard output, what it would not bring
// back on standard error; nothing is exported.
int printLoadData(const exporter::ExportCommand& command) {
    const exporter::ExportRequest& request = command.request;
    if (const QString refusal = exporter::loadDataRefusal(request); !refusal.isEmpty()) {
        std::fprintf(stderr, "stavrix-export: %s\n", refusal.toLocal8Bit().constData());
        return 2;
    }
    try {
        db::Connection connection;
        connection.Open(db::BuildConnectionString(command.state));
        const auto columns = exporter::resultColumns(connection, request);
        std::printf("%s\n", exporter::loadDataStatement(request, columns).toUtf8().constData());
        for (const QString& loss : exporter::loadDataLosses(request, columns))
            std::fprintf(stderr, "stavrix-export: not exact: %s\n", loss.toLocal8Bit().constData());
    } catch (const core::Failure& f) {
        std::fprintf(stderr, "stavrix-export: %s\n", f.description().simplified().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::prepareProcess();
    // Ended by a signal, the export leaves no temporary file.
    platform::TemporaryFiles::removeOnSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("stavrix-export"));
    QCoreApplication::setApplicationVersion(QStringLiteral(STAVRIX_VERSION));
    auto store = platform::Settings::openUserStore();
    const platform::Settings settings(*store);

    const auto parsed = exporter::parseExportCommandLine(QCoreApplication::arguments(), settings);
    switch (parsed.outcome) {
        case exporter::ParsedCommandLine::Outcome::Help:
            std::fputs(parsed.message.toLocal8Bit().constData(), stdout);
            return 0;
        case exporter::ParsedCommandLine::Outcome::Error:
            std::fprintf(stderr, "stavrix-export: %s\n", parsed.message.toLocal8Bit().constData());
            return 2;
        case exporter::ParsedCommandLine::Outcome::Run:
            break;
    }
    if (parsed.job.loadData) return printLoadData(parsed.job);  // export/LoadData.h
    exporter::ExportJob job(parsed.job.request);
    // A signal cancels the job: the old file stays, the temporary one goes.
    platform::TerminationSignals::watch([&job](int) { job.cancel(); });
    exporter::ToolObserver observer(stderr, !parsed.job.quiet && ::isatty(STDERR_FILENO));
    const exporter::ExportOutcome outcome = job.run(observer);
    platform::TerminationSignals::stop();
    observer.finish();
    if (outcome.cancelled) {
        // A connect given up on may still run on its thread: end without
        // waiting for it or running the library's clean-up beside it.
        std::fflush(nullptr);
        ::_exit(128 + platform::TerminationSignals::received());
    }
    return observer.failures() == 0 ? 0 : 1;
}
