#include "app/ExportTool.h"

#include "cli/ClientArguments.h"
#include "cli/ResumeRun.h"
#include "cli/CommandLine.h"
#include "cli/SourceCommandLine.h"
#include "cli/TableNames.h"
#include "cli/ToolReport.h"
#include "cli/VerifyReport.h"
#include "core/Failure.h"
#include "db/Connection.h"
#include "db/ServerErrors.h"
#include "cli/LoadDataChecks.h"
#include "export/output/InPlaceTarget.h"
#include "export/output/S3Location.h"
#include "export/output/Targets.h"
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
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

// After a signal, the export has this long to end cleanly (the statement
// on the server is stopped over a connection that may wait as long as a
// connect may) before the tool ends without it.
constexpr int kCancelGraceMs = 20'000;

// "; did you mean orders?" after a failure for a table the database
// lacks, when one of its tables is close; asked on a connection of its own.
QString failureHint(const std::error_code& code, const exporter::ExportRequest& request) {
    if (code != core::serverError(db::server::kNoSuchTable)) return QString();
    return cli::missingTableHint(request, cli::tablesOf(request.connection));
}

// --load-data: the statement on standard output, what it would not bring
// back on standard error; nothing is exported.
int printLoadData(const cli::ExportCommand& command) {
    const exporter::ExportRequest& request = command.request;
    if (const QString refusal = cli::loadDataRefusal(request); !refusal.isEmpty()) {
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
        for (const QString& loss : cli::loadDataLosses(request, columns))
            std::fprintf(stderr, "stavrix-export: not exact: %s\n", loss.toLocal8Bit().constData());
    } catch (const core::Failure& f) {
        const QString text = f.explanation().isEmpty() ? f.description() : f.explanation();
        std::fprintf(stderr, "stavrix-export: %s\n",
                     (text.simplified() + failureHint(f.code(), request)).toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

}  // namespace

namespace {

// Every line of a message begins with the tool's name.
void printLine(const QString& text) {
    for (const QString& line : text.split(QLatin1Char('\n')))
        std::fprintf(stderr, "%s%s\n", cli::kLinePrefix, line.toLocal8Bit().constData());
}

// Where the files go, or are read back from for --verify.
std::shared_ptr<const exporter::TargetOpener> targetsOf(const cli::ExportCommand& command, const app::ToolSetup& setup) {
    if (setup.targets) return setup.targets(command.objectStore);
    return std::make_shared<exporter::Targets>(exporter::LocalFileTarget::Options{}, command.objectStore);
}

// --verify: one line a fault, or those that all is well. The server is
// asked only of files that hold what the manifest lists.
int printVerification(const cli::ExportCommand& command, const QString& path, const app::ToolSetup& setup) {
    exporter::ManifestCheck check;
    try {
        check = exporter::S3Location::isUrl(path) ? exporter::checkManifest(path, *targetsOf(command, setup), {})
                                                  : exporter::checkManifest(path);
    } catch (const core::Failure& f) {
        printLine((f.explanation().isEmpty() ? f.description() : f.explanation()).simplified());
        return 1;
    }
    if (command.againstServer && check.result == exporter::ManifestCheck::Result::Whole) {
        exporter::ExportRequest request = command.request;
        QString error;
        if (command.askPassword &&
            !platform::askOnTerminal(QStringLiteral("Enter password: "), request.connection.password, error)) {
            printLine(QStringLiteral("-p asks for the password on the terminal, and %1.").arg(error));
            return 2;
        }
        try {
            exporter::checkAgainstServer(check, request.connection);
        } catch (const core::Failure& f) {
            printLine((f.explanation().isEmpty() ? f.description() : f.explanation()).simplified());
            return 1;
        }
    }
    const cli::VerifyReport report = cli::verifyReport(check);
    for (const QString& line : report.lines) printLine(line);
    return report.status;
}

// --complete-tables: the login's tables for the shell, or quietly none.
int printTables(const db::ConnectionParams& login) {
    for (const QString& table : cli::tablesOf(login)) std::printf("%s\n", table.toLocal8Bit().constData());
    return 0;
}

// What comes before the export: the password asked, --load-data's
// statement, the tables listed, the folder made. An exit status to end
// with, or none to go on.
std::optional<int> prepare(cli::ExportCommand& command) {
    for (const QString& warning : command.warnings) printLine(warning);
    QString error;
    if (command.askPassword &&
        !platform::askOnTerminal(QStringLiteral("Enter password: "), command.request.connection.password, error)) {
        printLine(QStringLiteral("-p asks for the password on the terminal, and %1; use --password-file FILE or an "
                                 "option file.")
                      .arg(error));
        return 2;
    }
    if (command.loadData) return printLoadData(command);  // export/engine/LoadData.h
    if (command.listing.all) {
        if (const int status = cli::listTables(command.request, command.listing, command.outputFolder, error)) {
            printLine(error);
            return status;
        }
    }
    if (!cli::prepareOutputFolder(command.outputFolder, error)) {
        printLine(error);
        return 2;
    }
    return std::nullopt;
}

// Whether the progress line shows: asked for, or a terminal that the rows
// themselves do not go to (they would be torn by it).
bool showsProgress(const cli::ExportCommand& command) {
    const auto& items = command.request.items;
    const bool rowsOnTerminal = ::isatty(STDOUT_FILENO) && std::any_of(items.begin(), items.end(), [](const auto& i) {
                                    return exporter::isStandardOutput(i.outputPath);
                                });
    return !command.quiet && (command.progress || (::isatty(STDERR_FILENO) && !rowsOnTerminal));
}

// A signal cancels the job: the old file stays, the temporary one goes;
// work that does not end in time is ended without it.
void cancelOnSignals(jobs::ExportJob& job) {
    platform::TerminationSignals::watch([&job](int) {
        QMetaObject::invokeMethod(&job, [&job] {
            job.cancel();
            QTimer::singleShot(kCancelGraceMs, [] {
                platform::TemporaryFiles::removeAllNow();
                std::fflush(nullptr);
                ::_exit(128 + platform::TerminationSignals::received());
            });
        }, Qt::QueuedConnection);
    });
}

// An incremental or resumed run's state, read and locked before the export;
// the exit status to end with when it cannot begin.
std::optional<int> beginRemembered(const cli::ExportCommand& command, exporter::ExportRequest& request,
                                   cli::IncrementalRun& incremental, cli::ResumeRun& resume) {
    QString error;
    int failed = 0;
    if (command.incremental && !incremental.begin(*command.incremental, request, error, failed)) {
        printLine(error);
        return failed;
    }
    if (command.resume) {
        QStringList notes;
        const bool began = resume.begin(request, error, failed, notes);
        for (const QString& note : notes) printLine(note);
        if (!began) {
            printLine(error);
            return failed;
        }
    }
    return std::nullopt;
}

int runExport(QCoreApplication& app, const cli::ExportCommand& command, const app::ToolSetup& setup) {
    exporter::ExportRequest request = command.request;
    request.format.tuning = setup.tuning;
    cli::IncrementalRun incremental;
    cli::ResumeRun resume;
    if (const auto failed = beginRemembered(command, request, incremental, resume)) return *failed;
    const bool progress = showsProgress(command);
    // The estimate costs a round trip: asked only when it is shown.
    request.estimateRows = progress;
    jobs::RunningExport run(request, targetsOf(command, setup));
    cli::ToolReport report(stderr, progress, command.quiet, platform::terminalColumns(STDERR_FILENO),
                           ::isatty(STDERR_FILENO) != 0);
    report.setDestination(cli::destinationText(request, command.outputFolder));
    if (request.items.size() > 1 || request.partitioning.active()) report.setTablesFolder(command.outputFolder);
    if (request.items.size() == 1 && !exporter::isStandardOutput(request.items.front().outputPath))
        report.setSingleTarget(request.items.front().outputPath);
    int status = 0;
    bool readerGone = false;
    jobs::ProgressRelay& relay = run.relay();
    QObject::connect(&relay, &jobs::ProgressRelay::item,
                     [&](int index, int count, const QString& name) { report.showItem(index, count, name); });
    QObject::connect(&relay, &jobs::ProgressRelay::progress,
                     [&](qint64 rows, qint64 estimate, qint64 bytes) { report.showProgress(rows, estimate, bytes); });
    QObject::connect(&relay, &jobs::ProgressRelay::finishing, [&] { report.showFinishing(); });
    QObject::connect(&relay, &jobs::ProgressRelay::warning, [&](const QString& w) { report.warn(w); });
    QObject::connect(&relay, &jobs::ProgressRelay::waiting, [&](const QString& w) { report.showWaiting(w); });
    QObject::connect(&run, &jobs::RunningExport::finished, &app, [&](const jobs::ExportResult& result) {
        readerGone = result.outcome.readerGone;
        if (result.outcome.fault) report.setFailureHint(failureHint(result.outcome.fault->code, request));
        QString stateError;
        const bool remembered = incremental.finish(result.outcome, stateError);
        status = readerGone ? 0 : report.finish(result, platform::TerminationSignals::received());
        if (!remembered) {
            printLine(stateError + QStringLiteral(" The next run exports these rows again."));
            status = 1;
        }
        if (command.resume)
            if (const QString next = resume.finish(result.outcome); !next.isEmpty()) printLine(next);
        QCoreApplication::quit();
    });
    cancelOnSignals(run.job());
    run.start();
    QCoreApplication::exec();
    platform::TerminationSignals::stop();
    if (const int signal = platform::TerminationSignals::received()) return 128 + signal;
    if (readerGone) return 128 + SIGPIPE;
    return status;
}

}  // namespace

namespace app {

int runExportTool(int argc, char** argv, const ToolSetup& setup) {
    platform::prepareProcess();
    // Answered before anything else is set up: scripts ask it often.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("stavrix-export %s\n", STAVRIX_VERSION);
        return 0;
    }
    // A reader of standard output that goes away is seen as a failed write,
    // which ends the export quietly, as a filter ends.
    ::signal(SIGPIPE, SIG_IGN);
    // Ended by a signal, the export leaves no temporary file.
    platform::TemporaryFiles::removeOnSignals();
    platform::raiseOpenFileLimit();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("stavrix-export"));
    QCoreApplication::setApplicationVersion(QStringLiteral(STAVRIX_VERSION));
    auto store = platform::Settings::openUserStore();
    const platform::Settings settings(*store);

    auto parsed = cli::parseExportCommandLine(QCoreApplication::arguments(), settings);
    // Other users see a process's arguments: a password among them goes.
    for (const int i : parsed.secretArguments)
        if (i < argc) cli::hideSecret(argv[i]);
    switch (parsed.outcome) {
        case cli::ParsedCommandLine::Outcome::Help:
            std::fputs(parsed.message.toLocal8Bit().constData(), stdout);
            return 0;
        case cli::ParsedCommandLine::Outcome::Tables: return printTables(parsed.job.request.connection);
        case cli::ParsedCommandLine::Outcome::Verify: return printVerification(parsed.job, parsed.message, setup);
        case cli::ParsedCommandLine::Outcome::Error:
            printLine(parsed.message);
            return 2;
        case cli::ParsedCommandLine::Outcome::Run:
            break;
    }
    if (const std::optional<int> status = prepare(parsed.job)) return *status;
    return runExport(app, parsed.job, setup);
}

}  // namespace app
