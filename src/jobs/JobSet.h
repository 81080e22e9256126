#pragma once

#include "jobs/Job.h"

#include <QList>
#include <QPointer>

namespace jobs {

// The jobs an application waits for when it ends. It holds each job it is
// given until the job is destroyed; it owns none of them.
class JobSet {
public:
    void add(JobBase& job);
    int runningCount() const;
    bool anyRunning() const { return runningCount() > 0; }
    // Cancels every running job, then waits up to `ms` in all for their
    // work to return; false when some did not.
    bool cancelAll(int ms);

private:
    QList<QPointer<JobBase>> jobs_;
};

}  // namespace jobs
