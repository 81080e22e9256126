#pragma once

#include "export/request/KeyRange.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace db {
class Connection;
struct Column;
}

namespace exporter {

// The key a table's rows are read by in ranges: its primary key, or else a
// unique key over NOT NULL columns, whose values read back exactly in a
// statement (integers, DECIMAL, dates and times but TIMESTAMP, character
// and binary strings). Ranges of it are compared as the server compares
// the key (strings under the column's collation), so every row is in
// exactly one range and they follow the key's order. What the key is in
// SQL.
class TableKey {
public:
    explicit TableKey(std::vector<KeyColumn> columns) : columns_(std::move(columns)) {}

    const std::vector<KeyColumn>& columns() const { return columns_; }
    // " ORDER BY `a`, `b` DESC", each column in the index's direction;
    // `reversed`, each against it (from the key's last value).
    QString orderBy(bool reversed = false) const;
    // What a statement that reads key values selects: each column as its
    // literal needs it (a string's own bytes, not converted).
    QString selectList() const;
    // Rows after `value` in the key's order, or up to and including it
    // (a descending column's later rows are its smaller values). Rows are compared
    // column by column with OR, which the server's range optimizer uses;
    // it scans the whole key for a comparison of row values.
    QString after(const KeyValue& value) const;
    QString upTo(const KeyValue& value) const;
    // Rows whose first column is `value` or comes after it in the key's
    // order.
    QString atOrPast(const QByteArray& value) const;
    // `column` = value's column as a literal of its type.
    QString literal(std::size_t column, const QByteArray& value) const;

private:
    QString compare(const KeyValue& value, bool after) const;

    std::vector<KeyColumn> columns_;
};

// What the catalogue says of a table: the key to read it by in ranges, or
// why it has none (one sentence's end: "it is a view").
struct KeyChoice {
    std::optional<TableKey> key;
    QString whyNot;
    double rowBytes = 0;  // the catalogue's average row length, 0 when unknown
    double rows = 0;      // the catalogue's estimate of its rows, 0 when unknown
};

// Whether a column of this DATA_TYPE (as the catalogue names it) is an
// integer.
bool isIntegerType(const QString& dataType);

// The key value a statement that selects TableKey::selectList() gives
// (TableQuery::keyAt), run on `connection`; none when it gives no row.
std::optional<KeyValue> keyValueOf(db::Connection& connection, const QString& statement);
// Every row a statement gives, each as a key value (NULL as empty).
std::vector<KeyValue> keyValuesOf(db::Connection& connection, const QString& statement);

// Where each key column is among a result's columns, whose values are then
// the key's own bytes (a string's when its character set is UTF-8 or
// ASCII, as the session reads them); none when one is missing or its
// values come converted.
std::optional<std::vector<std::size_t>> keyPositions(const std::vector<db::Column>& columns,
                                                     const std::vector<KeyColumn>& key);

// The statement that asks the catalogue for the tables' unique keys.
QString tableKeysStatement(const QStringList& tables);
// Its answer, sent before: per table its key or why not.
std::map<QString, KeyChoice> readTableKeys(db::Connection& connection, const QStringList& tables);

}  // namespace exporter
