/*
 * Builds the SQL text that reads table sources, and the probes around them: key lookups that split
 * ranges, counts and checksums, plus the statements that set up a session and its snapshot. The
 * TableQuery statements that honour the user's condition share from(), which joins the key range
 * from keyTerms, an incremental run's bounds from watermarkTerms and that condition. TableQuery
 * keeps a reference to its TableSource, so the source must outlive it.
 */
#include "export/source/TableQuery.h"

#include "db/Identifier.h"
#include "export/formats/FileTypes.h"
#include "export/source/TableKey.h"

namespace exporter {

TableQuery::TableQuery(const TableSource& source, QString selectList)
    : source_(source), selectList_(std::move(selectList)) {}

QString TableQuery::from(const KeyRange& range, bool last) const {
    QString sql = QStringLiteral(" FROM ") + db::quoteIdentifier(source_.table);
    // An empty range still gives a valid statement that matches nothing, so a count of it is 0 and
    // a read of it returns no rows.
    if (range.empty) return sql + QStringLiteral(" WHERE FALSE");
    // The user's condition, where it ends the statement, as written.
    if (range.whole() && last && !source_.watermark)
        return source_.where.isEmpty() ? sql : sql + QStringLiteral(" WHERE ") + source_.where;
    // The terms are joined by AND in a fixed order: key range, watermark, user's condition. With
    // key `id` after 5 and condition x=1 this gives WHERE ((`id` > 5)) AND (x=1, then a newline
    // and ')'.
    QStringList terms = keyTerms(range);
    if (source_.watermark) terms << watermarkTerms(*source_.watermark);
    if (!source_.where.isEmpty()) terms << QLatin1Char('(') + source_.where + QStringLiteral("\n)");
    return terms.isEmpty() ? sql : sql + QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

QStringList TableQuery::keyTerms(const KeyRange& range) {
    QStringList terms;
    if (range.after) terms << TableKey(range.key).after(*range.after);
    if (range.upTo) terms << TableKey(range.key).upTo(*range.upTo);
    return terms;
}

// Times are UTC, compared in the session's own zone.
QStringList TableQuery::watermarkTerms(const Watermark& w) {
    const QString column = db::quoteIdentifier(w.column);
    // Integers were read back as such (RunState), so they stand as written.
    const auto literal = [&w](const QByteArray& bound) {
        const QString text = QString::fromLatin1(bound);
        return w.integer ? text : QStringLiteral("CONVERT_TZ(%1, '+00:00', @@session.time_zone)").arg(db::quoteString(text));
    };
    QStringList terms;
    // from is inclusive and below exclusive, so a run covers [from, below).
    if (w.from) terms << column + QStringLiteral(" >= ") + literal(*w.from);
    if (w.below) terms << column + QStringLiteral(" < ") + literal(*w.below);
    return terms;
}

QString TableQuery::rows(const KeyRange& range, bool ordered) const {
    // A range with no key columns is never sorted; when it is sorted, ORDER BY follows the WHERE,
    // so `last` is false and the user's condition is wrapped.
    const bool sorted = ordered && !range.key.empty();
    QString sql = QStringLiteral("SELECT ") + selectList_ + from(range, !sorted);
    if (sorted) sql += TableKey(range.key).orderBy();
    return sql;
}

QString TableQuery::keyAt(const KeyRange& range, long long offset) const {
    const TableKey key(range.key);
    // OFFSET counts from zero: offset 1000 gives the key of the range's 1001st row, and a shorter
    // range gives no row.
    return QStringLiteral("SELECT ") + key.selectList() + from(range, false) + key.orderBy() +
           QStringLiteral(" LIMIT 1 OFFSET ") + QString::number(offset);
}

QString TableQuery::keyEnds(const KeyRange& range) const {
    const QString key = TableKey(range.key).selectList();
    QString sql = QStringLiteral("SELECT MIN(%1), MAX(%1) FROM ").arg(key) + db::quoteIdentifier(source_.table);
    const QStringList terms = keyTerms(range);
    return terms.isEmpty() ? sql : sql + QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

QString TableQuery::keyEdge(const KeyRange& range, bool last) const {
    const TableKey key(range.key);
    QString sql = QStringLiteral("SELECT ") + key.selectList() + QStringLiteral(" FROM ") + db::quoteIdentifier(source_.table);
    const QStringList terms = keyTerms(range);
    if (!terms.isEmpty()) sql += QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    // orderBy(last) turns every column round, so LIMIT 1 takes the range's last key instead of its
    // first.
    return sql + key.orderBy(last) + QStringLiteral(" LIMIT 1");
}

QString TableQuery::keyFrom(const KeyRange& range, const QByteArray& value) const {
    const TableKey key(range.key);
    const QStringList terms = keyTerms(range) << key.atOrPast(value);
    return QStringLiteral("SELECT ") + key.selectList() + QStringLiteral(" FROM ") + db::quoteIdentifier(source_.table) +
           QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND ")) + key.orderBy() + QStringLiteral(" LIMIT 1");
}

QString TableQuery::count(const KeyRange& range) const {
    return QStringLiteral("SELECT COUNT(*)") + from(range, true);
}

QString TableQuery::checksum(const KeyRange& range, const QStringList& columns) const {
    QStringList quoted, nulls;
    for (const QString& c : columns) {
        quoted << db::quoteIdentifier(c);
        nulls << QStringLiteral("ISNULL(%1)").arg(db::quoteIdentifier(c));
    }
    // For columns `a`, `b`: COALESCE(BIT_XOR(CRC32(CONCAT_WS('#', `a`, `b`, CONCAT(ISNULL(`a`),
    // ISNULL(`b`))))), 0). CONCAT_WS skips NULLs, so ('x', NULL) gives 'x#01' while ('x', '')
    // gives 'x##00'.
    return QLatin1String(kChecksumStart) + quoted.join(QStringLiteral(", ")) + QStringLiteral(", CONCAT(") +
           nulls.join(QStringLiteral(", ")) + QStringLiteral(")))), 0)") + from(range, true);
}

QString TableQuery::partitionChecksum(const KeyRange& range, const QStringList& columns,
                                      const QStringList& partitionColumns) const {
    const QString all = checksum(range, columns);
    // Without its FROM, which follows the values; the user's condition
    // wrapped, since GROUP BY follows it.
    QString sql = all.left(all.indexOf(QStringLiteral(" FROM ")));
    QStringList groups;
    for (const QString& c : partitionColumns) {
        // MIN returns the group's own value, since every row of a group holds the same bytes in
        // that column.
        sql += QStringLiteral(", MIN(%1)").arg(db::quoteIdentifier(c));
        groups << QStringLiteral("BINARY %1").arg(db::quoteIdentifier(c));
    }
    return sql + from(range, false) + QStringLiteral(" GROUP BY ") + groups.join(QStringLiteral(", "));
}

QString selectList(const TableSource& t, const QStringList& allColumns) {
    const QStringList& names = t.columns.isEmpty() ? allColumns : t.columns;
    return names.isEmpty() ? QStringLiteral("*") : db::quoteIdentifierList(names);
}

QString sourceQuery(const Source& source, const QStringList& allColumns) {
    if (const auto* q = std::get_if<QuerySource>(&source)) return q->sql;
    const TableSource& t = std::get<TableSource>(source);
    return TableQuery(t, selectList(t, allColumns)).rows(t.range, t.ordered);
}

QString sessionStatement(FileType type) {
    // sql_select_limit is set to the largest unsigned 64-bit value, and REPLACE removes only
    // PAD_CHAR_TO_FULL_LENGTH, keeping every other mode the session had.
    QString statement = QStringLiteral(
        "SET NAMES utf8mb4, SESSION sql_select_limit = 18446744073709551615, "
        "SESSION sql_mode = REPLACE(@@SESSION.sql_mode, 'PAD_CHAR_TO_FULL_LENGTH', '')");
    // A file that keeps TIMESTAMP values as instants reads them in UTC,
    // whatever the session's zone.
    if (type->timestampsInUtc) statement += QStringLiteral(", SESSION time_zone = '+00:00'");
    return statement;
}

QStringList snapshotStatements(const QStringList& tables) {
    // The isolation level comes first because SET TRANSACTION without SESSION applies only to the
    // next transaction; WITH CONSISTENT SNAPSHOT takes the snapshot at START rather than at the
    // first read.
    QStringList statements{QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"),
                           QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY")};
    // Opening a table inside the transaction takes its metadata lock
    // until the end: TRUNCATE, ALTER and DROP then wait for the export
    // instead of emptying a table it has yet to read.
    for (const QString& t : tables)
        statements << QStringLiteral("SELECT 1 FROM ") + db::quoteIdentifier(t) + QStringLiteral(" LIMIT 0");
    return statements;
}

}  // namespace exporter
