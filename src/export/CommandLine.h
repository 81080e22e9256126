#pragma once

#include "export/ExportRequest.h"
#include "export/OutputPage.h"
#include "shell/FailureReporter.h"
#include "shell/WizardState.h"

#include <QString>
#include <QStringList>
#include <cstdio>

namespace shell {
class Settings;
}

namespace exporter {

// What one run of stavrix-export is asked to do.
struct ExportJob {
    shell::WizardState state;
    ExportRequest request;  // its link options and timeouts
    bool quiet = false;
    // The format options and --load-data (export/FormatCommandLine.h).
    FormatOptions format;
    bool loadData = false;
    QStringList columns;  // the --column names as given
};

struct ParsedCommandLine {
    enum class Outcome { Run, Help, Error } outcome = Outcome::Error;
    ExportJob job;
    QString message;  // the help text, or what is wrong
};

// Reads the options; login details not given default to the stored
// settings, which are only read. args[0] is the program name.
ParsedCommandLine parseExportCommandLine(const QStringList& args, const shell::Settings& settings);

// Each failure as one line: "stavrix-export: <description> (step N)".
class StreamReporter : public shell::FailureReporter {
public:
    explicit StreamReporter(std::FILE* stream) : stream_(stream) {}
    void report(const QString& description, const QString& location, int step) override;
    int failures() const { return failures_; }

private:
    std::FILE* stream_;
    int failures_ = 0;
};

// The tool's stand-in for the output page: a progress line on a terminal.
class ProgressLine : public OutputPage {
public:
    ProgressLine(std::FILE* stream, bool enabled) : stream_(stream), enabled_(enabled) {}
    QString finishCaption() const override { return QLatin1String(kFinishCaption); }
    void setFinishCaption(const QString&) override {}
    void setPointer(shell::Pointer) override {}
    void showProgress(long long rows, long long estimate) override;
    void resetProgress() override;

private:
    std::FILE* stream_;
    bool enabled_;
    bool shown_ = false;
};

}  // namespace exporter
