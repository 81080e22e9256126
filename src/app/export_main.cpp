#include "export/CommandLine.h"
#include "export/ExportTable.h"
#include "export/LoadData.h"
#include "db/Connection.h"
#include "db/ConnectionString.h"
#include "shell/Failure.h"
#include "shell/Settings.h"
#include "shell/TemporaryFiles.h"

#include <QCoreApplication>
#include <QSettings>
#include <cstdio>
#include <unistd.h>

namespace {

// The tool has no Finish button to turn into Exit.
class NoProgramEnd : public shell::ProgramEnd {
public:
    void end() override {}
};

// --load-data: the statement on standard output, what it would not bring
// back on standard error; nothing is exported.
int printLoadData(const exporter::ExportJob& job) {
    exporter::ExportRequest request;
    request.table = job.state.TableName;
    request.columns = job.columns;
    request.outputPath = job.state.OutputPath;
    request.separator = job.state.Separator;
    request.headerLine = job.state.HeaderLine;
    request.format = job.format;
    if (const QString refusal = exporter::loadDataRefusal(request); !refusal.isEmpty()) {
        std::fprintf(stderr, "stavrix-export: %s\n", refusal.toLocal8Bit().constData());
        return 2;
    }
    try {
        db::Connection connection;
        connection.Open(db::BuildConnectionString(job.state));
        const auto columns = exporter::resultColumns(connection, request);
        std::printf("%s\n", exporter::loadDataStatement(request, columns).toUtf8().constData());
        for (const QString& loss : exporter::loadDataLosses(request, columns))
            std::fprintf(stderr, "stavrix-export: not exact: %s\n", loss.toLocal8Bit().constData());
    } catch (const shell::Failure& f) {
        std::fprintf(stderr, "stavrix-export: %s\n", f.description().simplified().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Ended by a signal, the export leaves no temporary file.
    shell::TemporaryFiles::removeOnSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("stavrix-export"));
    auto store = shell::Settings::openUserStore();
    const shell::Settings settings(*store);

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
    exporter::StreamReporter reporter(stderr);
    exporter::ProgressLine progress(stderr, !parsed.job.quiet && ::isatty(STDERR_FILENO));
    NoProgramEnd end;
    exporter::ExportRequest request = parsed.job.request;
    request.format = parsed.job.format;
    exporter::ExportTable(parsed.job.state, reporter, progress, end, request);
    return reporter.failures() == 0 ? 0 : 1;
}
