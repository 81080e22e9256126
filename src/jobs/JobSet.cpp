/*
 * Holds jobs through QPointer, so destroyed ones read as null and are skipped, or pruned on add.
 * cancelAll cancels every running job before waiting, so they all stop together.
 */
#include "jobs/JobSet.h"

#include <QElapsedTimer>

#include <algorithm>

namespace jobs {

void JobSet::add(JobBase& job) {
    jobs_.removeAll(QPointer<JobBase>());
    jobs_.append(&job);
}

int JobSet::runningCount() const {
    return static_cast<int>(
        std::count_if(jobs_.begin(), jobs_.end(), [](const QPointer<JobBase>& j) { return j && j->isRunning(); }));
}

bool JobSet::cancelAll(int ms) {
    for (const QPointer<JobBase>& j : jobs_)
        if (j && j->isRunning()) j->cancel();
    QElapsedTimer clock;
    clock.start();
    bool all = true;
    for (const QPointer<JobBase>& j : jobs_) {
        if (!j || !j->isRunning()) continue;
        // With ms 500 and 520 already elapsed, each later job gets 0 and is only checked.
        const qint64 left = std::max<qint64>(0, ms - clock.elapsed());
        all = j->waitForWork(static_cast<int>(left)) && all;
    }
    return all;
}

}  // namespace jobs
