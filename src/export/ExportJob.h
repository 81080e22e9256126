#pragma once

#include "export/ExportObserver.h"
#include "export/ExportRequest.h"

#include <QString>

#include <memory>

namespace shell {
class Cancellation;
}

namespace exporter {

struct ExportOutcome {
    long long rows = 0;        // data lines written (header not counted)
    long long bytes = 0;       // bytes written to the file
    bool replaced = false;     // the target now holds the new file
    bool cancelled = false;    // stopped by cancel(): not a failure, nothing reported
    int failures = 0;          // failures reported to the observer
};

// The statement a request reads its rows with: its columns, each quoted
// (every column when none is chosen), its table and its condition.
QString ExportQuery(const ExportRequest& request);

// One export, from connecting to the file in its place, in the numbered
// steps of the output page's Finish (reported with their numbers and the
// location "Form4.PushButton4_Click"). The request is copied: nothing read
// by a running job changes under it. The old output file is replaced only
// when every row has been written; a failure or a cancel leaves it as it
// was and no temporary file behind.
class ExportJob {
public:
    explicit ExportJob(ExportRequest request);
    ~ExportJob();
    ExportJob(const ExportJob&) = delete;
    ExportJob& operator=(const ExportJob&) = delete;

    // Runs on the calling (UI) thread's logic, keeping its event loop alive while the server or the
    // file works (shell::runBlocking); returns when done, failed or cancelled.
    ExportOutcome run(ExportObserver& observer);
    // From any thread, also from inside the observer's callbacks; the run returns within 0.2 s,
    // old file byte-identical, temporary file gone. Safe before run() starts and after it ends.
    void cancel();

    const ExportRequest& request() const { return request_; }

private:
    ExportRequest request_;
    QString query_;
    std::unique_ptr<shell::Cancellation> cancellation_;
};

}  // namespace exporter
