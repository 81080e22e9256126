#include "export/parallel/Snapshot.h"

#include "core/Failure.h"
#include "db/Connection.h"
#include "db/ServerErrors.h"
#include "export/parallel/SessionThreads.h"
#include "export/request/ExportObserver.h"

namespace exporter {
namespace {

// Runs statements on a connection, reading their answers in order.
void runAll(db::Connection& c, const QStringList& statements) {
    for (const QString& s : statements) c.send(s);
    for (qsizetype i = 0; i < statements.size(); ++i) c.skipSent();
}

// Thread 0 takes the lock; true with BACKUP STAGE, false with FLUSH TABLES
// WITH READ LOCK.
bool lock(SessionThreads& threads) {
    bool backupStages = true;
    threads.post(0, [&backupStages](db::Connection& c) {
        try {
            runAll(c, {QStringLiteral("BACKUP STAGE START"), QStringLiteral("BACKUP STAGE BLOCK_COMMIT")});
        } catch (const core::Failure& f) {
            if (f.code() != core::serverError(db::server::kParseError)) throw;
            backupStages = false;
            runAll(c, {QStringLiteral("FLUSH TABLES WITH READ LOCK")});
        }
    });
    threads.wait();
    return backupStages;
}

}  // namespace

bool takeSnapshot(SessionThreads& threads, const SnapshotSteps& steps, ExportObserver& observer) {
    threads.open(steps.login, {steps.session, QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ")});
    // Thread 0 holds the lock: it only plans, so its own snapshot, taken
    // right after, may be a later one.
    bool backupStages = true;
    try {
        backupStages = lock(threads);
    } catch (const core::Failure& f) {
        if (f.code() != core::serverError(db::server::kPrivilegeNeeded)) throw;
        observer.warn(QStringLiteral("Reading over %1 connections needs a moment's global read lock to give every "
                                     "connection one snapshot, and the account may not take it (%2); reading over "
                                     "one connection.")
                          .arg(threads.count() - 1)
                          .arg(f.description()));
        return false;
    }
    steps.joinSession();
    for (int i = 1; i < threads.count(); ++i)
        threads.post(i, [snapshot = steps.snapshot](db::Connection& c) { runAll(c, snapshot); });
    threads.wait();
    const QString unlock = backupStages ? QStringLiteral("BACKUP STAGE END") : QStringLiteral("UNLOCK TABLES");
    threads.post(0, [unlock, snapshot = steps.snapshot](db::Connection& c) { runAll(c, QStringList{unlock} + snapshot); });
    threads.wait();
    return true;
}

}  // namespace exporter
