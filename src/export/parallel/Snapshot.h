#pragma once

#include "db/ConnectionParams.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace exporter {

class ExportObserver;
class SessionThreads;

// What puts several connections in one snapshot.
struct SnapshotSteps {
    db::ConnectionParams login;
    QString session;        // each connection's settings (sessionStatement)
    QStringList snapshot;   // what starts a transaction in it (snapshotStatements)
    // Puts the export's own session in the snapshot, while the lock holds.
    std::function<void()> joinSession;
    // How long to wait for the lock another session may hold (a backup
    // under way): after a moment a line says so, and after this long the
    // export reads over one connection.
    int lockWaitSeconds = 10;
};

// Opens the threads' connections and puts them and the export's session in
// one snapshot, taken as the server's backup tools take it: thread 0's
// connection holds a global read lock for a moment (BACKUP STAGE
// BLOCK_COMMIT, or FLUSH TABLES WITH READ LOCK on a server without BACKUP
// STAGE), which stops every commit while each connection starts its
// transaction, then lets go. False, with a warning, when the account may
// not take the lock or another session holds it longer than
// lockWaitSeconds: the threads are then of no use. Failures are raised as
// core::Failure.
bool takeSnapshot(SessionThreads& threads, const SnapshotSteps& steps, ExportObserver& observer);

}  // namespace exporter
