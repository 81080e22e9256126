/*
 * Derives the statements an export's session starts with, without talking to the server. The
 * format's session statement always comes first. When the request needs one snapshot, the
 * statements that open it and hold the tables follow, then a catalogue query. Plan keeps only a
 * reference to the request, which must outlive it, and shareSnapshot affects only statements built
 * after it is called.
 */
#include "export/engine/Plan.h"

#include "db/Identifier.h"

#include <algorithm>

namespace exporter {
namespace {

bool anyQuery(const ExportRequest& request) {
    return std::any_of(request.items.begin(), request.items.end(),
                       [](const ExportItem& i) { return std::holds_alternative<QuerySource>(i.source); });
}

// Queries are left out, so a request made only of queries gives an empty list.
QStringList tablesOf(const ExportRequest& request) {
    QStringList names;
    for (const ExportItem& item : request.items)
        if (const auto* t = std::get_if<TableSource>(&item.source)) names << t->table;
    return names;
}

}  // namespace

const TableSource* singleTable(const ExportRequest& request) {
    if (request.items.size() != 1) return nullptr;
    return std::get_if<TableSource>(&request.items.front().source);
}

Plan::Plan(const ExportRequest& request) : request_(request) {}

QStringList Plan::snapshotStatements() const { return exporter::snapshotStatements(tablesOf(request_)); }

QStringList Plan::openingStatements() const {
    QStringList statements{sessionStatement(request_.format.type)};
    if (!snapshots()) return statements;
    statements << snapshotStatements();
    if (!asksForTablesWithoutSnapshot()) return statements;
    QStringList quoted;
    for (const QString& t : tablesOf(request_)) quoted << db::quoteString(t);
    // Lists those of the request's tables that are base tables of the current database and use an
    // engine other than InnoDB, RocksDB or TokuDB; the names are quoted as string literals.
    statements << QStringLiteral(
                      "SELECT TABLE_NAME, ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                      "TABLE_TYPE = 'BASE TABLE' AND ENGINE NOT IN ('InnoDB', 'RocksDB', 'TokuDB') AND TABLE_NAME IN (") +
                      quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
    return statements;
}

QString Plan::queryTransaction() const {
    // A function with side effects is refused by the server; the statement
    // itself was checked before.
    if (request_.items.size() == 1 && anyQuery(request_)) return QStringLiteral("START TRANSACTION READ ONLY");
    // Several items, or a single table, get the empty string, which asks for no transaction.
    return QString();
}

bool Plan::watermark() const {
    const TableSource* t = singleTable(request_);
    return t != nullptr && t->watermark.has_value();
}

// A query runs in a transaction of its own.
bool Plan::manifestSnapshot() const { return request_.manifest.write && !anyQuery(request_); }

bool Plan::asksForTablesWithoutSnapshot() const { return snapshots() && !tablesOf(request_).isEmpty(); }

}  // namespace exporter
