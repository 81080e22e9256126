#pragma once

#include "export/request/ExportRequest.h"
#include "export/source/ServerSession.h"
#include "export/source/TableQuery.h"

#include <QString>
#include <QStringList>

namespace exporter {

// What an export reads, in which statements: the session's settings and,
// for several files, the snapshot every table is read in. Nothing here
// talks to the server.
class Plan : public SessionPlan {
public:
    explicit Plan(const ExportRequest& request);

    // The session's connection joins a snapshot other connections share,
    // and holds every table as for several files.
    void shareSnapshot() { shared_ = true; }
    // What starts a connection's transaction in the snapshot and holds the
    // request's tables (their metadata locks) from its start.
    QStringList snapshotStatements() const;

    // The session's settings; for several files one consistent snapshot
    // and a hold on every table from its start, so no table is emptied or
    // changed under the export.
    QStringList openingStatements() const override;
    // A query runs in a read-only transaction.
    QString queryTransaction() const override;
    bool asksForTablesWithoutSnapshot() const override;

private:
    // Several tables, readers that share it, an incremental run, which
    // settles its end in it, or a manifest or a journal, which name it.
    bool snapshots() const {
        return request_.items.size() > 1 || shared_ || watermark() || manifestSnapshot() || request_.resume.active;
    }
    bool watermark() const;
    bool manifestSnapshot() const;

    const ExportRequest& request_;
    bool shared_ = false;
};

}  // namespace exporter
