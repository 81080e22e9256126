#pragma once

#include "export/request/ExportRequest.h"

#include <QString>
#include <QStringList>

namespace exporter {

// What an export reads, in which statements: the session's settings and,
// for several files, the snapshot every table is read in; then per file the
// statement of its rows. Nothing here talks to the server.
class Plan {
public:
    explicit Plan(const ExportRequest& request);

    // The session's connection joins a snapshot other connections share,
    // and holds every table as for several files.
    void shareSnapshot() { shared_ = true; }
    // What starts a connection's transaction in the snapshot and holds the
    // tables (their metadata locks) from its start.
    QStringList snapshotStatements() const;

    // Sent in the first round trip, before the first file's statement:
    // the session's settings; for several files one consistent snapshot
    // and a hold on every table from its start, so no table is emptied or
    // changed under the export. Their answers carry no rows, except the
    // last one when asksForTablesWithoutSnapshot() (see below).
    QStringList openingStatements() const;
    // What a query runs in, sent once the server has said it only returns
    // rows: a read-only transaction. Empty for a table.
    QString queryTransaction() const;
    // Whether the last opening statement lists the tables whose engine
    // keeps no snapshot (name, engine), for a warning.
    bool asksForTablesWithoutSnapshot() const;

    // The statement that lists what the file needs of the table's columns
    // before its rows are read (every column when none is chosen, hidden
    // ones too); empty when nothing is needed.
    QString catalogueStatement(const ExportItem& item) const;
    // The statement of the item's rows; `catalogue` is the answer of
    // catalogueStatement, when there was one.
    QString rowsStatement(const ExportItem& item, const QStringList& catalogue) const;

private:
    bool snapshots() const { return request_.items.size() > 1 || shared_; }

    const ExportRequest& request_;
    bool shared_ = false;
};

// What a statement of a source selects: the chosen columns (each quoted),
// or `allColumns` when none is chosen (the catalogue's list, or "*" when it
// is empty).
QString selectList(const TableSource& source, const QStringList& allColumns);

// What every session of the program asks before it reads rows, whatever
// the server's defaults or its init_connect set: the data in UTF-8, no row
// limit, CHAR values unpadded; for a file type that asks for it, TIMESTAMP
// values in UTC.
QString sessionStatement(FileType type = textFileType());

// The statement that reads a source's rows: the chosen columns (each
// quoted), or `allColumns` when none is chosen (the catalogue's list, or
// "*" when it is empty), the table and the condition; a query as written.
QString sourceQuery(const Source& source, const QStringList& allColumns = {});

}  // namespace exporter
