#pragma once

#include "export/ExportObserver.h"
#include "export/ExportRequest.h"
#include "state/WizardState.h"

#include <QString>
#include <QStringList>
#include <cstdio>

namespace platform {
class Settings;
}

namespace exporter {

// What one run of stavrix-export is asked to do.
struct ExportCommand {
    state::WizardState state;  // the login, table and file as the wizard would hold them
    ExportRequest request;     // everything the export job reads
    bool quiet = false;
    bool loadData = false;     // print the LOAD DATA statement instead (export/LoadData.h)
};

struct ParsedCommandLine {
    // Help: print the message (the help or the version) and succeed.
    enum class Outcome { Run, Help, Error } outcome = Outcome::Error;
    ExportCommand job;
    QString message;  // the help or version text, or what is wrong
};

// Reads the options; login details not given default to the stored
// settings, which are only read. args[0] is the program name. --version
// names the application version of QCoreApplication.
ParsedCommandLine parseExportCommandLine(const QStringList& args, const platform::Settings& settings);

// The tool's side of an export job: each failure as one line,
// "stavrix-export: <description> (step N)", and a progress line when
// enabled. After a connection that failed, the steps that then fail only
// because nothing is open are summed up in one line by finish().
class ToolObserver : public ExportObserver {
public:
    ToolObserver(std::FILE* stream, bool progress) : stream_(stream), progress_(progress) {}
    void report(const QString& description, const QString& location, int step) override;
    void showProgress(long long rows, long long estimate) override;
    // Ends the progress line and prints the summary, if any.
    void finish();
    int failures() const { return failures_; }

private:
    std::FILE* stream_;
    bool progress_;
    bool shown_ = false;
    bool connectFailed_ = false;
    QList<int> notRun_;  // steps that failed for want of a connection
    int failures_ = 0;
};

inline constexpr int kConnectStep = 118;

}  // namespace exporter
