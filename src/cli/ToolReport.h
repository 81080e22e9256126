#pragma once

#include "jobs/ExportJob.h"

#include <QString>
#include <cstdio>

namespace cli {

// What stavrix-export prints of an export on standard error: a progress
// line while it runs (when asked), then one line for a failure, however
// many steps it made fail after it, and the warnings.
class ToolReport {
public:
    ToolReport(std::FILE* stream, bool progress, bool quiet) : stream_(stream), progress_(progress), quiet_(quiet) {}

    void showProgress(long long rows, long long estimate);
    // Ends the progress line and prints what the result holds; returns the
    // exit status: 0 when every step succeeded, 1 when one failed.
    int finish(const jobs::ExportJob::Result& result);

private:
    void endProgressLine();

    std::FILE* stream_;
    bool progress_;
    bool quiet_;
    bool shown_ = false;
};

// The one line a failure prints: "stavrix-export: <description> (step N)",
// with a hint where the description alone does not say what to do.
QString failureLine(const report::StepFailure& failure);

// The warning printed when values will not read back from a file written
// without quotes.
QString ambiguityWarning(long long values);

}  // namespace cli
