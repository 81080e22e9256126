#include "export/engine/Plan.h"

#include "db/Identifier.h"
#include "db/Operations.h"
#include "export/formats/FileTypes.h"

#include <algorithm>

namespace exporter {
namespace {

bool anyQuery(const ExportRequest& request) {
    return std::any_of(request.items.begin(), request.items.end(),
                       [](const ExportItem& i) { return std::holds_alternative<QuerySource>(i.source); });
}

QStringList quotedTables(const ExportRequest& request) {
    QStringList names;
    for (const ExportItem& item : request.items)
        if (const auto* t = std::get_if<TableSource>(&item.source)) names << db::quoteString(t->table);
    return names;
}

}  // namespace

const TableSource* singleTable(const ExportRequest& request) {
    if (request.items.size() != 1) return nullptr;
    return std::get_if<TableSource>(&request.items.front().source);
}

QString sessionStatement(FileType type) {
    QString statement = QStringLiteral(
        "SET NAMES utf8mb4, SESSION sql_select_limit = 18446744073709551615, "
        "SESSION sql_mode = REPLACE(@@SESSION.sql_mode, 'PAD_CHAR_TO_FULL_LENGTH', '')");
    // A file that keeps TIMESTAMP values as instants reads them in UTC,
    // whatever the session's zone.
    if (type->timestampsInUtc) statement += QStringLiteral(", SESSION time_zone = '+00:00'");
    return statement;
}

QString sourceQuery(const Source& source, const QStringList& allColumns) {
    if (const auto* q = std::get_if<QuerySource>(&source)) return q->sql;
    const TableSource& t = std::get<TableSource>(source);
    QString sql = QStringLiteral("SELECT ") + selectList(t, allColumns) + QStringLiteral(" FROM ") +
                  db::quoteIdentifier(t.table);
    if (!t.where.isEmpty()) sql += QStringLiteral(" WHERE ") + t.where;
    return sql;
}

QString selectList(const TableSource& t, const QStringList& allColumns) {
    const QStringList& names = t.columns.isEmpty() ? allColumns : t.columns;
    return names.isEmpty() ? QStringLiteral("*") : db::quoteIdentifierList(names);
}

Plan::Plan(const ExportRequest& request) : request_(request) {}

QStringList Plan::snapshotStatements() const {
    QStringList statements{QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"),
                           QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY")};
    // Opening a table inside the transaction takes its metadata lock
    // until the end: TRUNCATE, ALTER and DROP then wait for the export
    // instead of emptying a table it has yet to read.
    for (const ExportItem& item : request_.items)
        if (const auto* t = std::get_if<TableSource>(&item.source))
            statements << QStringLiteral("SELECT 1 FROM ") + db::quoteIdentifier(t->table) + QStringLiteral(" LIMIT 0");
    return statements;
}

QStringList Plan::openingStatements() const {
    QStringList statements{sessionStatement(request_.format.type)};
    if (snapshots()) {
        statements << snapshotStatements();
        if (asksForTablesWithoutSnapshot())
            statements << QStringLiteral(
                              "SELECT TABLE_NAME, ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                              "DATABASE() AND TABLE_TYPE = 'BASE TABLE' AND ENGINE NOT IN ('InnoDB', 'RocksDB', "
                              "'TokuDB') AND TABLE_NAME IN (") +
                              quotedTables(request_).join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return statements;
}

QString Plan::queryTransaction() const {
    // A function with side effects is refused by the server; the statement
    // itself was checked before.
    if (request_.items.size() == 1 && anyQuery(request_)) return QStringLiteral("START TRANSACTION READ ONLY");
    return QString();
}

bool Plan::asksForTablesWithoutSnapshot() const {
    return snapshots() && !quotedTables(request_).isEmpty();
}

QString Plan::catalogueStatement(const ExportItem& item) const {
    const auto* table = std::get_if<TableSource>(&item.source);
    // The whole table is every column, hidden ones too: "*" leaves those out.
    if (table && table->columns.isEmpty()) return db::tableColumnsStatement(table->table);
    return QString();
}

QString Plan::rowsStatement(const ExportItem& item, const QStringList& catalogue) const {
    return sourceQuery(item.source, catalogue);
}

}  // namespace exporter
