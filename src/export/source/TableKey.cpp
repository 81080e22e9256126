/*
 * Turns the catalogue's answer about unique indexes into a key choice per table, and builds the
 * SQL pieces that read a table by ranges of that key. readTableKeys groups the answer's rows into
 * one candidate per index, and choose takes the first usable one, which is the primary key when it
 * qualifies because tableKeysStatement lists PRIMARY first. keyValueOf and keyValuesOf read key
 * values back as raw bytes, and TableKey turns those bytes into literals, so a value read from the
 * server can bound the next statement's range.
 */
#include "export/source/TableKey.h"

#include "db/Column.h"
#include "db/Identifier.h"
#include "db/RecordSet.h"

#include <algorithm>
#include <set>

namespace exporter {
namespace {

// The types a key may have: their values read back exactly as literals. Not
// FLOAT or DOUBLE (their text is rounded), TIMESTAMP (its text repeats an
// hour when clocks go back), ENUM and SET (ordered by number, compared as
// text) nor BIT.
std::optional<KeyColumn::Kind> kindOf(const QString& type) {
    static const std::set<QString> numbers{"tinyint", "smallint", "mediumint", "int", "bigint", "decimal", "year"};
    static const std::set<QString> temporal{"date", "datetime", "time"};
    static const std::set<QString> texts{"char", "varchar"};
    static const std::set<QString> binary{"binary", "varbinary"};
    // Compared in lower case, so 'INT' and 'int' both give Number; any type not listed yields
    // none, which makes its whole key unusable.
    const QString t = type.toLower();
    if (numbers.count(t)) return KeyColumn::Kind::Number;
    if (temporal.count(t)) return KeyColumn::Kind::Temporal;
    if (texts.count(t)) return KeyColumn::Kind::Text;
    if (binary.count(t)) return KeyColumn::Kind::Binary;
    return std::nullopt;
}

// One unique key's columns as the catalogue lists them, and whether every
// one can be followed.
struct Candidate {
    std::vector<KeyColumn> columns;
    bool usable = true;
};

// A view is refused before its keys are looked at; otherwise the first usable candidate wins, and
// the reason given tells no unique index at all from only unusable ones.
KeyChoice choose(const std::vector<Candidate>& keys, bool view) {
    if (view) return {std::nullopt, QStringLiteral("it is a view")};
    for (const Candidate& k : keys)
        if (k.usable && !k.columns.empty()) return {TableKey(k.columns), QString()};
    if (keys.empty()) return {std::nullopt, QStringLiteral("it has no primary key or unique key")};
    return {std::nullopt, QStringLiteral("its keys are not made of whole NOT NULL columns of integers, DECIMAL, "
                                         "DATE, DATETIME, TIME or strings")};
}

}  // namespace

bool isIntegerType(const QString& dataType) {
    static const std::set<QString> integers{"tinyint", "smallint", "mediumint", "int", "bigint"};
    return integers.count(dataType.toLower()) > 0;
}

QString TableKey::orderBy(bool reversed) const {
    QStringList names;
    // A column gets DESC when its direction and `reversed` differ, so reversed turns every column
    // round and the order starts from the key's last value.
    for (const KeyColumn& c : columns_)
        names << db::quoteIdentifier(c.name) + (c.descending != reversed ? QStringLiteral(" DESC") : QString());
    return QStringLiteral(" ORDER BY ") + names.join(QStringLiteral(", "));
}

QString TableKey::selectList() const {
    QStringList items;
    for (const KeyColumn& c : columns_) {
        const QString name = db::quoteIdentifier(c.name);
        // A Text column is selected as BINARY so the connection's character set does not convert
        // it; literal() then labels those bytes with the column's own character set.
        items << (c.kind == KeyColumn::Kind::Text ? QStringLiteral("CAST(%1 AS BINARY)").arg(name) : name);
    }
    return items.join(QStringLiteral(", "));
}

// `column` must be below the key's column count. Numbers go unquoted and dates and times in
// quotes; with charset utf8mb4 the bytes 'ab' give _utf8mb4 X'6162', and in a binary column they
// give X'6162'.
QString TableKey::literal(std::size_t column, const QByteArray& value) const {
    const KeyColumn& c = columns_[column];
    switch (c.kind) {
        case KeyColumn::Kind::Number:
            return QString::fromLatin1(value);
        case KeyColumn::Kind::Temporal:
            return QLatin1Char('\'') + QString::fromLatin1(value) + QLatin1Char('\'');
        case KeyColumn::Kind::Text:
            // The column's own bytes in its own character set: compared
            // under its collation, and no conversion can change them.
            return QLatin1Char('_') + c.charset + QStringLiteral(" X'") + QString::fromLatin1(value.toHex()) +
                   QLatin1Char('\'');
        case KeyColumn::Kind::Binary:
            return QStringLiteral("X'") + QString::fromLatin1(value.toHex()) + QLatin1Char('\'');
    }
    return QString();
}

QString TableKey::compare(const KeyValue& value, bool after) const {
    // (a > x) OR (a = x AND b > y) ... for "after"; the last column takes
    // "<=" where the bound itself belongs to the range. A descending
    // column comes in the key's order from its greatest value, so its
    // comparisons turn round.
    QStringList alternatives;
    // With ascending `a`, `b` and value (1, 2), after gives ((`a` > 1) OR (`a` = 1 AND `b` > 2))
    // and upTo gives ((`a` < 1) OR (`a` = 1 AND `b` <= 2)); each alternative fixes the columns
    // before it, so no two alternatives overlap.
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        QStringList terms;
        for (std::size_t j = 0; j < i; ++j)
            terms << db::quoteIdentifier(columns_[j].name) + QStringLiteral(" = ") + literal(j, value[j]);
        // A descending column flips the operator: after on it gives '<', and upTo gives '>', or
        // '>=' when it is the last column.
        const bool greater = after != columns_[i].descending;
        const bool bound = !after && i + 1 == columns_.size();
        const QString op = QLatin1String(greater ? ">" : "<") + (bound ? QStringLiteral("=") : QString());
        terms << db::quoteIdentifier(columns_[i].name) + QLatin1Char(' ') + op + QLatin1Char(' ') + literal(i, value[i]);
        alternatives << QLatin1Char('(') + terms.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }
    return QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QString TableKey::after(const KeyValue& value) const { return compare(value, true); }

QString TableKey::upTo(const KeyValue& value) const { return compare(value, false); }

QString TableKey::atOrPast(const QByteArray& value) const {
    const KeyColumn& c = columns_.front();
    return db::quoteIdentifier(c.name) + (c.descending ? QStringLiteral(" <= ") : QStringLiteral(" >= ")) + literal(0, value);
}

std::optional<std::vector<std::size_t>> keyPositions(const std::vector<db::Column>& columns,
                                                     const std::vector<KeyColumn>& key) {
    std::vector<std::size_t> positions;
    for (const KeyColumn& k : key) {
        const auto found = std::find_if(columns.begin(), columns.end(), [&k](const db::Column& c) {
            return c.name.compare(k.name, Qt::CaseInsensitive) == 0;
        });
        // A string column in any utf8 character set or in ascii arrives as its own bytes; in any
        // other set its values would come converted, so the whole key is refused.
        const bool asRead = k.kind != KeyColumn::Kind::Text || k.charset.startsWith(QLatin1String("utf8")) ||
                            k.charset == QLatin1String("ascii");
        if (found == columns.end() || !asRead) return std::nullopt;
        positions.push_back(static_cast<std::size_t>(found - columns.begin()));
    }
    return positions;
}

std::optional<KeyValue> keyValueOf(db::Connection& connection, const QString& statement) {
    db::RecordSet rs;
    // Only the first row is read; a NULL field becomes an empty array, so NULL and an empty string
    // look alike here.
    rs.Open(statement, connection);
    if (rs.Eof()) return std::nullopt;
    KeyValue value;
    for (int i = 0; i < rs.fieldCount(); ++i) {
        const auto raw = rs.raw(i);
        value.emplace_back(raw ? QByteArray(raw->data(), qsizetype(raw->size())) : QByteArray());
    }
    return value;
}

std::vector<KeyValue> keyValuesOf(db::Connection& connection, const QString& statement) {
    db::RecordSet rs;
    rs.Open(statement, connection);
    std::vector<KeyValue> all;
    for (; !rs.Eof(); rs.MoveNext()) {
        KeyValue& value = all.emplace_back();
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const auto raw = rs.raw(i);
            value.emplace_back(raw ? QByteArray(raw->data(), qsizetype(raw->size())) : QByteArray());
        }
    }
    return all;
}

QString tableKeysStatement(const QStringList& tables) {
    QStringList names;
    for (const QString& t : tables) names << db::quoteString(t);
    // The LEFT JOINs keep a table without a unique index as one row whose index columns are NULL.
    // The ORDER BY puts PRIMARY first (false sorts before true), then the other indexes by name,
    // and each index's columns in their order within it; readTableKeys groups rows by relying on
    // this.
    return QStringLiteral(
               "SELECT t.TABLE_NAME, t.TABLE_TYPE, s.INDEX_NAME, s.COLUMN_NAME, s.SUB_PART, c.DATA_TYPE, "
               "c.IS_NULLABLE, c.CHARACTER_SET_NAME, t.AVG_ROW_LENGTH, s.COLLATION, t.TABLE_ROWS FROM information_schema.TABLES t "
               "LEFT JOIN information_schema.STATISTICS s ON s.TABLE_SCHEMA = t.TABLE_SCHEMA AND s.TABLE_NAME = "
               "t.TABLE_NAME AND s.NON_UNIQUE = 0 "
               "LEFT JOIN information_schema.COLUMNS c ON c.TABLE_SCHEMA = s.TABLE_SCHEMA AND c.TABLE_NAME = "
               "s.TABLE_NAME AND c.COLUMN_NAME = s.COLUMN_NAME "
               "WHERE t.TABLE_SCHEMA = DATABASE() AND t.TABLE_NAME IN (") +
           names.join(QStringLiteral(", ")) +
           QStringLiteral(") ORDER BY t.TABLE_NAME, s.INDEX_NAME <> 'PRIMARY', s.INDEX_NAME, s.SEQ_IN_INDEX");
}

std::map<QString, KeyChoice> readTableKeys(db::Connection& connection, const QStringList& tables) {
    std::map<QString, std::vector<Candidate>> keys;
    std::map<QString, bool> views;
    std::map<QString, double> rowBytes;
    std::map<QString, double> rows;
    db::RecordSet rs;
    // Reads the answer to a statement already sent; its columns are taken by their position in
    // tableKeysStatement's select list.
    rs.openSent(connection, false);
    QString lastIndex;
    for (; rs.hasResult() && !rs.Eof(); rs.MoveNext()) {
        const QString table = rs.value(0).toString();
        views[table] = rs.value(1).toString() == QLatin1String("VIEW");
        rowBytes[table] = rs.value(8).toDouble();
        rows[table] = rs.value(10).toDouble();
        // The entry is created before the NULL check, so a table with no unique index still
        // appears with no candidates, which choose reports as having no key.
        std::vector<Candidate>& candidates = keys[table];
        if (rs.value(2).isNull()) continue;
        const QString index = table + QLatin1Char('.') + rs.value(2).toString();
        // The index name is prefixed with the table, so two tables' PRIMARY indexes, which arrive
        // one after the other, start separate candidates.
        if (index != lastIndex) candidates.emplace_back();
        lastIndex = index;
        Candidate& k = candidates.back();
        const auto kind = kindOf(rs.value(5).toString());
        // A key stays usable only while every one of its columns has a listed type, is indexed
        // whole (no SUB_PART prefix) and is NOT NULL; a single failing column spoils the
        // candidate.
        k.usable = k.usable && kind && rs.value(4).isNull() && rs.value(6).toString() == QLatin1String("NO");
        // 'D': the index keeps this column in descending order.
        const bool descending = rs.value(9).toString() == QLatin1String("D");
        if (kind)
            k.columns.push_back({rs.value(3).toString(), *kind, rs.value(7).toString(), descending,
                                 isIntegerType(rs.value(5).toString())});
    }
    std::map<QString, KeyChoice> choices;
    for (const QString& t : tables) {
        // Tables are matched to the answer by exact name, and one the answer does not mention gets
        // no key and a reason; its rowBytes and rows then read 0, because operator[] inserts zero.
        choices[t] = views.count(t) ? choose(keys[t], views[t])
                                    : KeyChoice{std::nullopt, QStringLiteral("the catalogue does not list it")};
        choices[t].rowBytes = rowBytes[t];
        choices[t].rows = rows[t];
    }
    return choices;
}

}  // namespace exporter
