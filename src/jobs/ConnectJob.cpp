/*
 * Tests a login off the window's thread: Attempt records whether db::CanConnect succeeded, and
 * deliver() reports it, with a cancelled job counting as not connected.
 */
#include "jobs/ConnectJob.h"

#include "db/Operations.h"

namespace jobs {

struct ConnectJob::Attempt : Job::Work {
    explicit Attempt(db::ConnectionParams p) : params(std::move(p)) {}
    void run() override { connected = db::CanConnect(params); }

    const db::ConnectionParams params;
    bool connected = false;
};

ConnectJob::ConnectJob(db::ConnectionParams params, QObject* parent)
    : ConnectJob(std::make_shared<Attempt>(std::move(params)), parent) {}

// Job runs the shared attempt, and attempt_ keeps it so deliver() can read the flag.
ConnectJob::ConnectJob(std::shared_ptr<Attempt> attempt, QObject* parent)
    : Job(attempt, parent), attempt_(std::move(attempt)) {}

void ConnectJob::deliver() { emit finished(attempt_->connected && !isCancelled()); }

}  // namespace jobs
