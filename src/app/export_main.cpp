#include "export/CommandLine.h"
#include "export/ExportTable.h"
#include "shell/Settings.h"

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

}  // namespace

int main(int argc, char** argv) {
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
    exporter::StreamReporter reporter(stderr);
    exporter::ProgressLine progress(stderr, !parsed.job.quiet && ::isatty(STDERR_FILENO));
    NoProgramEnd end;
    exporter::ExportTable(parsed.job.state, reporter, progress, end, parsed.job.request);
    return reporter.failures() == 0 ? 0 : 1;
}
