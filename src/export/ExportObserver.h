#pragma once

#include "report/FailureReporter.h"

namespace exporter {

// What a running export job tells its caller: each failure with its step
// (report, from report::FailureReporter) and how far it has got. Called on
// the thread that runs the job.
class ExportObserver : public report::FailureReporter {
public:
    // Rows written so far against the estimated total; estimate <= 0: unknown (busy bar).
    virtual void showProgress(long long rows, long long estimate) = 0;
};

}  // namespace exporter
