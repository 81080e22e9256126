#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace db {
class Connection;
}

namespace exporter {

// A key value: each column's bytes as the boundary statement reads them.
using KeyValue = std::vector<QByteArray>;

// The key a table's rows are read by in chunks: its primary key, or else a
// unique key over NOT NULL columns, whose values read back exactly in a
// statement (integers, DECIMAL, dates and times but TIMESTAMP, character
// and binary strings). Chunks are ranges of it, compared as the server
// compares the key (strings under the column's collation), so every row is
// in exactly one chunk and they follow the key's order.
class TableKey {
public:
    enum class Kind { Number, Temporal, Text, Binary };
    struct Column {
        QString name;
        Kind kind;
        QString charset;  // Text: the column's character set
    };

    explicit TableKey(std::vector<Column> columns) : columns_(std::move(columns)) {}

    // " ORDER BY `a`, `b`"
    QString orderBy() const;
    // What a boundary statement selects: each column as its literal needs
    // it (a string's own bytes, not converted).
    QString selectList() const;
    // Rows after `value`, or up to and including it. Rows are compared
    // column by column with OR, which the server's range optimizer uses;
    // it scans the whole key for a comparison of row values.
    QString after(const KeyValue& value) const;
    QString upTo(const KeyValue& value) const;
    // `column` = value's column as a literal of its type.
    QString literal(std::size_t column, const QByteArray& value) const;

private:
    QString compare(const KeyValue& value, const char* strict, const char* last) const;

    std::vector<Column> columns_;
};

// What the catalogue says of a table: the key to read it by in chunks, or
// why it has none (one sentence's end: "it is a view").
struct KeyChoice {
    std::optional<TableKey> key;
    QString whyNot;
    double rowBytes = 0;  // the catalogue's average row length, 0 when unknown
};

// The statement that asks the catalogue for the tables' unique keys.
QString tableKeysStatement(const QStringList& tables);
// Its answer, sent before: per table its key or why not.
std::map<QString, KeyChoice> readTableKeys(db::Connection& connection, const QStringList& tables);

}  // namespace exporter
