#include "export/parallel/Snapshot.h"

#include "core/Failure.h"
#include "db/Connection.h"
#include "db/ServerErrors.h"
#include "export/parallel/SessionThreads.h"
#include "export/request/ExportObserver.h"

#include <algorithm>
#include <optional>

namespace exporter {
namespace {

// Runs statements on a connection, reading their answers in order.
void runAll(db::Connection& c, const QStringList& statements) {
    for (const QString& s : statements) c.send(s);
    for (qsizetype i = 0; i < statements.size(); ++i) c.skipSent();
}

// Seconds of waiting for the lock before a line says so.
constexpr int kQuietLockWait = 2;

// Takes the lock on `c`, waiting at most `seconds` for it; true with BACKUP
// STAGE, false with FLUSH TABLES WITH READ LOCK. One statement at a time,
// so a failure leaves no answer unread.
bool takeLock(db::Connection& c, int seconds) {
    runAll(c, {QStringLiteral("SET SESSION lock_wait_timeout = %1").arg(seconds)});
    try {
        runAll(c, {QStringLiteral("BACKUP STAGE START")});
    } catch (const core::Failure& f) {
        if (f.code() != core::serverError(db::server::kParseError)) throw;
        runAll(c, {QStringLiteral("FLUSH TABLES WITH READ LOCK")});
        return false;
    }
    try {
        runAll(c, {QStringLiteral("BACKUP STAGE BLOCK_COMMIT")});
    } catch (const core::Failure&) {
        runAll(c, {QStringLiteral("BACKUP STAGE END")});
        throw;
    }
    return true;
}

// Thread 0 takes the lock, or finds another session holding it for
// `seconds` (`timedOut`, and then the threads may still be used).
bool lock(SessionThreads& threads, int seconds, std::optional<core::Failure>& timedOut) {
    bool backupStages = true;
    timedOut.reset();
    threads.post(0, [&backupStages, &timedOut, seconds](db::Connection& c) {
        try {
            backupStages = takeLock(c, seconds);
        } catch (const core::Failure& f) {
            if (f.code() != core::serverError(db::server::kLockWaitTimeout)) throw;
            timedOut = f;
        }
        // Later statements wait for their locks as the server's sessions do.
        runAll(c, {QStringLiteral("SET SESSION lock_wait_timeout = DEFAULT")});
    });
    threads.wait();
    return backupStages;
}

// The lock, waited for at most `seconds`; after a moment a line says that
// another session holds it. False, with a line, once it held it too long.
bool lockHeldByNoOther(SessionThreads& threads, int seconds, ExportObserver& observer, bool& backupStages) {
    const int readers = threads.count() - 1;
    std::optional<core::Failure> timedOut;
    backupStages = lock(threads, std::min(seconds, kQuietLockWait), timedOut);
    if (timedOut && seconds > kQuietLockWait) {
        observer.showWaiting(QStringLiteral("Reading over %1 connections waits for a moment's global read lock that "
                                            "another session holds (a backup under way, BACKUP STAGE or FLUSH "
                                            "TABLES); waiting %2 seconds more before reading over one connection.")
                                 .arg(readers)
                                 .arg(seconds - kQuietLockWait));
        backupStages = lock(threads, seconds - kQuietLockWait, timedOut);
    }
    if (!timedOut) return true;
    observer.warn(QStringLiteral("Reading over %1 connections needs a moment's global read lock to give every "
                                 "connection one snapshot, and another session held it for %2 seconds (%3); reading "
                                 "over one connection.")
                      .arg(readers)
                      .arg(seconds)
                      .arg(timedOut->description()));
    return false;
}

}  // namespace

bool takeSnapshot(SessionThreads& threads, const SnapshotSteps& steps, ExportObserver& observer) {
    threads.open(steps.login, {steps.session, QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ")});
    // Thread 0 holds the lock: it only plans, so its own snapshot, taken
    // right after, may be a later one.
    bool backupStages = true;
    try {
        if (!lockHeldByNoOther(threads, steps.lockWaitSeconds, observer, backupStages)) return false;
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
