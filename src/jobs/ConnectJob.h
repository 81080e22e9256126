#pragma once

#include "db/ConnectionParams.h"
#include "jobs/Job.h"

namespace jobs {

// Opens a connection with a login and lets it go: whether the server takes
// the login. Silent; a cancelled attempt counts as not connected.
class ConnectJob : public Job {
    Q_OBJECT
public:
    explicit ConnectJob(db::ConnectionParams params, QObject* parent = nullptr);

signals:
    void finished(bool connected);

private:
    struct Attempt;
    ConnectJob(std::shared_ptr<Attempt> attempt, QObject* parent);
    void deliver() override;

    std::shared_ptr<Attempt> attempt_;
};

}  // namespace jobs
