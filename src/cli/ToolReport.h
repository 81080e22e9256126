#pragma once

#include "cli/ProgressLine.h"
#include "jobs/ExportJob.h"

#include <QString>
#include <cstdio>
#include <optional>

namespace cli {

// What every line the tool prints begins with.
inline constexpr const char* kLinePrefix = "stavrix-export: ";

// What stavrix-export prints of an export on standard error: a progress
// line while it runs (when asked) and then what it wrote, or one line for a
// failure, however many steps it made fail after it, and the warnings;
// when the progress shows, one line for an export a signal stopped.
class ToolReport {
public:
    // `columns`: the width of the terminal the stream writes to, 0 for
    // none or unknown; `terminal`: false for a log, where the progress is a
    // line per update (ProgressLine's logPrefix).
    ToolReport(std::FILE* stream, bool progress, bool quiet, int columns = 0, bool terminal = true);

    // What the summary names as written to: a file, or "N files in DIR".
    void setDestination(const QString& destination) { destination_ = destination; }
    // The folder of several tables' files; empty for one table's.
    void setTablesFolder(const QString& folder) { tablesFolder_ = folder; }
    // The one file written, to say whether an old one is kept; none for
    // several files or standard output.
    void setSingleTarget(const QString& path) { singleTarget_ = path; }
    void showItem(int index, int count, const QString& name);
    void showProgress(long long rows, long long estimate, long long bytes);
    void showFinishing();
    // A warning of the export's, printed with what it wrote.
    void warn(const QString& text) { warnings_ << text; }
    // What the export waits for, printed at once as a warning.
    void showWaiting(const QString& text);
    // Added to the failure's line, as "; did you mean orders?".
    void setFailureHint(const QString& hint) { failureHint_ = hint; }
    // Ends the progress line and prints what the result holds; `signal`:
    // the one that cancelled the export, 0 for none. Returns the exit
    // status: 0 when the export succeeded, 1 when it failed.
    int finish(const jobs::ExportResult& result, int signal = 0);

private:
    std::FILE* stream_;
    bool quiet_;
    std::optional<ProgressLine> line_;  // when progress is shown
    QString destination_;
    QStringList warnings_;
    QString failureHint_;
    QString singleTarget_;
    QString tablesFolder_;
    long long rows_ = 0;  // of the file being written
    int item_ = -1;  // the file being written, of items_
    int items_ = 0;
    QString itemName_;
};

// What the summary line says the export wrote to: the file, "standard
// output", or "12 files in DIR".
QString destinationText(const exporter::ExportRequest& request, const QString& outputFolder);

// What the summary says was written, by the files in place: the one file
// or "standard output", "4 files, t.0001.csv to t.0004.csv" for the parts
// of one table, "12 files in DIR" for several tables' (`tablesFolder` not
// empty).
QString writtenText(const QStringList& files, const QString& tablesFolder);

// The one line a failure prints: "stavrix-export: <description>", with a
// hint where the description alone does not say what to do.
QString failureLine(const core::Fault& fault);

// What the export says in its own words, as the tool says it: with the
// tool's option names where the export speaks of what they choose
// ("Reading over 4 connections" is "--jobs 4").
QString inToolWords(const QString& text);

// The warning printed when values will not read back from a file written
// without quotes.
QString ambiguityWarning(long long values);

// A warning's line: "stavrix-export: warning: ", the text, a count it
// begins with written as the summary writes counts ("909,091 bytes").
QString warningLine(const QString& warning);

// The line of an export a signal stopped: which signal, how far it got
// and that the old file stays. `item`, `items` and `name`: the file being
// written of several (item -1: a single file); `targetExisted`: whether
// the single target had an old file to keep.
QString interruptedLine(int signal, long long rows, int item, int items, const QString& name,
                        const QString& destination, bool toStandardOutput, bool targetExisted);

}  // namespace cli
