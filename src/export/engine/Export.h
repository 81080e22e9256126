#pragma once

#include "db/Interrupt.h"
#include "export/request/ExportObserver.h"
#include "export/request/ExportRequest.h"
#include "export/request/Outcome.h"
#include "export/output/OutputTarget.h"

#include <atomic>
#include <pthread.h>
#include <stop_token>

namespace exporter {

// One export, from connecting to the files in their place: a plan of the
// statements (export/Plan.h) read over one connection (ServerSession.h),
// each item's rows into its files (PartWriter.h), then every file put in
// place at once (export/output/Commit.h). The request is copied: nothing read by a
// running export changes under it. No old output file is replaced until
// every row of every file has been written; a failure or a cancel leaves
// every old file as it was and no temporary file behind.
class Export {
public:
    // `targets` opens where each file goes; none: the program's own
    // destinations (export/output/Targets.h).
    explicit Export(ExportRequest request, std::shared_ptr<const TargetOpener> targets = nullptr);
    Export(const Export&) = delete;
    Export& operator=(const Export&) = delete;

    // Runs on the calling thread, blocking, until done, failed or
    // cancelled.
    Outcome run(ExportObserver& observer);
    // From any thread, also from inside the observer's callbacks, before,
    // during or after run(): every wait of the run ends at once (the
    // server, a stalled link, a file or pipe that takes no more bytes).
    void cancel();

private:
    class Run;

    ExportRequest request_;
    std::shared_ptr<const TargetOpener> targets_;
    std::stop_source stop_;
    db::Interrupt interrupt_;
    std::atomic<bool> running_{false};
    pthread_t thread_{};
};

}  // namespace exporter
