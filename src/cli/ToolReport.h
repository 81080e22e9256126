#pragma once

#include "cli/ProgressLine.h"
#include "jobs/ExportJob.h"

#include <QString>
#include <cstdio>
#include <optional>

namespace cli {

// What stavrix-export prints of an export on standard error: a progress
// line while it runs (when asked) and then what it wrote, or one line for a
// failure, however many steps it made fail after it, and the warnings.
class ToolReport {
public:
    // `columns`: the terminal's width the stream writes to, 0 for none.
    ToolReport(std::FILE* stream, bool progress, bool quiet, int columns = 0);

    // What the summary names as written to: a file, or "N files in DIR".
    void setDestination(const QString& destination) { destination_ = destination; }
    void showItem(int index, int count, const QString& name);
    void showProgress(long long rows, long long estimate, long long bytes);
    void showFinishing();
    // Added to the failure's line, as "; did you mean orders?".
    void setFailureHint(const QString& hint) { failureHint_ = hint; }
    // Ends the progress line and prints what the result holds; returns the
    // exit status: 0 when the export succeeded, 1 when it failed.
    int finish(const jobs::ExportResult& result);

private:
    std::FILE* stream_;
    bool quiet_;
    std::optional<ProgressLine> line_;  // when progress is shown
    QString destination_;
    QString failureHint_;
};

// What the summary line says the export wrote to: the file, "standard
// output", or "12 files in DIR".
QString destinationText(const exporter::ExportRequest& request, const QString& outputFolder);

// The one line a failure prints: "stavrix-export: <description>", with a
// hint where the description alone does not say what to do.
QString failureLine(const core::Fault& fault);

// The warning printed when values will not read back from a file written
// without quotes.
QString ambiguityWarning(long long values);

}  // namespace cli
