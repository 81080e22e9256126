#include "cli/ClientArguments.h"
#include "cli/CommandLine.h"
#include "cli/SourceCommandLine.h"
#include "cli/ToolReport.h"
#include "core/Failure.h"
#include "db/Connection.h"
#include "export/LoadData.h"
#include "export/OutputFile.h"
#include "jobs/ExportJob.h"
#include "platform/Process.h"
#include "platform/OpenFiles.h"
#include "platform/Settings.h"
#include "platform/TemporaryFiles.h"
#include "platform/Terminal.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// After a signal, the export has this long to end cleanly (the statement
// on the server is stopped over a connection that may wait as long as a
// connect may) before the tool ends without it.
constexpr int kCancelGraceMs = 20'000;

// --load-data: the statement on standard output, what it would not bring
// back on standard error; nothing is exported.
int printLoadData(const cli::ExportCommand& command) {
    const exporter::ExportRequest& request = command.request;
    if (const QString refusal = exporter::loadDataRefusal(request); !refusal.isEmpty()) {
        std::fprintf(stderr, "stavrix-export: %s\n", refusal.toLocal8Bit().constData());
        return 2;
    }
    try {
        db::Connection connection;
        connection.open(request.connection);
        const auto columns = exporter::resultColumns(connection, request);
        std::printf("%s\n", exporter::loadDataStatement(request, columns).toUtf8().constData());
        if (!exporter::singleTable(request))
            std::fprintf(stderr, "stavrix-export: a query names no table: replace `%s` in the statement with the "
                                 "table to load into.\n",
                         exporter::kLoadDataTablePlaceholder);
        for (const QString& loss : exporter::loadDataLosses(request, columns))
            std::fprintf(stderr, "stavrix-export: not exact: %s\n", loss.toLocal8Bit().constData());
    } catch (const core::Failure& f) {
        const QString text = f.explanation().isEmpty() ? f.description() : f.explanation();
        std::fprintf(stderr, "stavrix-export: %s\n", text.simplified().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::prepareProcess();
    // A reader of standard output that goes away is seen as a failed write,
    // which ends the export quietly, as a filter ends.
    ::signal(SIGPIPE, SIG_IGN);
    // Ended by a signal, the export leaves no temporary file.
    platform::TemporaryFiles::removeOnSignals();
    // Several tables keep a file open each until all are complete.
    platform::raiseOpenFileLimit();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("stavrix-export"));
    QCoreApplication::setApplicationVersion(QStringLiteral(STAVRIX_VERSION));
    auto store = platform::Settings::openUserStore();
    const platform::Settings settings(*store);

    const QStringList arguments = QCoreApplication::arguments();
    auto parsed = cli::parseExportCommandLine(arguments, settings);
    // Other users see a process's arguments: a password among them goes.
    for (const int i : parsed.secretArguments)
        if (i < argc) cli::hideSecret(argv[i]);
    switch (parsed.outcome) {
        case cli::ParsedCommandLine::Outcome::Help:
            std::fputs(parsed.message.toLocal8Bit().constData(), stdout);
            return 0;
        case cli::ParsedCommandLine::Outcome::Error:
            std::fprintf(stderr, "stavrix-export: %s\n", parsed.message.toLocal8Bit().constData());
            return 2;
        case cli::ParsedCommandLine::Outcome::Run:
            break;
    }
    cli::ExportCommand& command = parsed.job;
    for (const QString& warning : command.warnings)
        std::fprintf(stderr, "stavrix-export: %s\n", warning.toLocal8Bit().constData());
    if (command.askPassword) {
        QString error;
        if (!platform::askOnTerminal(QStringLiteral("Enter password: "), command.request.connection.password, error)) {
            std::fprintf(stderr, "stavrix-export: -p asks for the password on the terminal, and %s; use "
                                 "--password-file FILE or an option file.\n",
                         error.toLocal8Bit().constData());
            return 2;
        }
    }
    if (command.loadData) return printLoadData(command);  // export/LoadData.h
    if (command.listing.all) {
        QString error;
        if (const int status = cli::listTables(command.request, command.listing, command.outputFolder, error)) {
            std::fprintf(stderr, "stavrix-export: %s\n", error.toLocal8Bit().constData());
            return status;
        }
    }
    if (QString error; !cli::prepareOutputFolder(command.outputFolder, error)) {
        std::fprintf(stderr, "stavrix-export: %s\n", error.toLocal8Bit().constData());
        return 2;
    }

    exporter::ExportRequest request = command.request;
    // Rows on the same terminal would be torn by the line: asked for only.
    const bool rowsOnTerminal =
        ::isatty(STDOUT_FILENO) && std::any_of(request.items.begin(), request.items.end(), [](const auto& item) {
            return exporter::OutputFile::isStandardOutput(item.outputPath);
        });
    const bool progress = !command.quiet && (command.progress || (::isatty(STDERR_FILENO) && !rowsOnTerminal));
    // The estimate costs a round trip: asked only when it is shown.
    request.estimateRows = progress;
    auto shared = std::make_shared<jobs::ExportProgress>();
    const auto job = jobs::exportJob(request, shared);
    jobs::ExportMonitor monitor(shared);
    cli::ToolReport report(stderr, progress, command.quiet, platform::terminalColumns(STDERR_FILENO));
    report.setDestination(cli::destinationText(request, command.outputFolder));
    int status = 0;
    bool readerGone = false;
    QObject::connect(&monitor, &jobs::ExportMonitor::item,
                     [&](int index, int count, const QString& name) { report.showItem(index, count, name); });
    QObject::connect(&monitor, &jobs::ExportMonitor::progress,
                     [&](qint64 rows, qint64 estimate, qint64 bytes) { report.showProgress(rows, estimate, bytes); });
    QObject::connect(&monitor, &jobs::ExportMonitor::finishing, [&] { report.showFinishing(); });
    job->onFinished(&app, [&](const jobs::ExportResult& result) {
        monitor.stop();
        readerGone = result.outcome.readerGone;
        status = readerGone ? 0 : report.finish(result);
        QCoreApplication::quit();
    });
    // A signal cancels the job: the old file stays, the temporary one goes.
    platform::TerminationSignals::watch([&job](int) {
        QMetaObject::invokeMethod(job.get(), [&job] {
            job->cancel();
            QTimer::singleShot(kCancelGraceMs, [] {
                platform::TemporaryFiles::removeAllNow();
                std::fflush(nullptr);
                ::_exit(128 + platform::TerminationSignals::received());
            });
        }, Qt::QueuedConnection);
    });
    job->start();
    monitor.start();
    QCoreApplication::exec();
    platform::TerminationSignals::stop();
    if (const int signal = platform::TerminationSignals::received()) return 128 + signal;
    if (readerGone) return 128 + SIGPIPE;
    return status;
}
