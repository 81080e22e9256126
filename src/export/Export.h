#pragma once

#include "db/Interrupt.h"
#include "export/ExportObserver.h"
#include "export/ExportRequest.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <pthread.h>

namespace db {
class Connection;
class RecordSet;
}  // namespace db

namespace exporter {

struct ExportOutcome {
    long long rows = 0;        // data lines written (header not counted), every file
    long long bytes = 0;       // bytes written, every file
    bool replaced = false;     // every target now holds its new file
    bool cancelled = false;    // stopped by cancel(): not a failure, nothing reported
    int failures = 0;          // failures reported to the observer
    // Values that hold the separator, a quotation mark or a line break in a
    // file written without quotes, so a reader cannot tell where they end.
    long long ambiguousValues = 0;
    // The output was a pipe whose reader went away (as "| head" does).
    bool readerGone = false;
};

// The statement that reads a source's rows: the chosen columns (each
// quoted), or `allColumns` when none is chosen (the catalogue's list, or
// "*" when it is empty), the table and the condition; a query as written.
QString sourceQuery(const Source& source, const QStringList& allColumns = {});

// What every session of the program asks before it reads rows, whatever
// the server's defaults or its init_connect set: the data in UTF-8, no row
// limit, CHAR values unpadded; for an SQL file also TIMESTAMP values in UTC.
QString sessionStatement(FileType type = FileType::Text);

// Throws core::Failure when a result is not what the source asked for: no
// result at all (a statement that only counts or assigns), or another
// number of columns than chosen.
void checkResultShape(const db::RecordSet& result, const Source& source);
// The failure of a statement that returned no result set.
[[noreturn]] void raiseNoResultSet();

// One export, from connecting to the files in their place, in the numbered
// steps of the output page's Finish (reported with their numbers and the
// location "Form4.PushButton4_Click"). The request is copied: nothing read
// by a running export changes under it. No old output file is replaced
// until every row of every file has been written; a failure or a cancel
// leaves every old file as it was and no temporary file behind.
class Export {
public:
    explicit Export(ExportRequest request);
    Export(const Export&) = delete;
    Export& operator=(const Export&) = delete;

    // Runs on the calling thread, blocking, until done, failed or
    // cancelled.
    ExportOutcome run(ExportObserver& observer);
    // From any thread, also from inside the observer's callbacks, before,
    // during or after run(): every wait of the run ends at once (the
    // server, a stalled link, a file or pipe that takes no more bytes).
    void cancel();

    const ExportRequest& request() const { return request_; }

private:
    struct Run;

    ExportRequest request_;
    std::atomic<bool> cancelled_{false};
    db::Interrupt interrupt_;
    std::atomic<bool> running_{false};
    pthread_t thread_{};
};

}  // namespace exporter
