#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace exporter {

// One column of the key a table's rows are read by (its primary key, or a
// unique key over NOT NULL columns), as its values read back exactly in a
// statement.
struct KeyColumn {
    enum class Kind { Number, Temporal, Text, Binary };
    QString name;
    Kind kind = Kind::Number;
    QString charset;          // Text: the column's character set
    bool descending = false;  // the index keeps it in descending order
    bool integer = false;     // Number: an integer type, whose ranges can be cut by arithmetic
};

// A key value: each column's bytes as the server sends them.
using KeyValue = std::vector<QByteArray>;

// Rows of a table by a range of its key: those after `after` (from the
// first without it) up to and including `upTo` (to the last without it),
// in the key's order; `empty` when there are none at all. Shards, chunks
// and resumed exports are ranges: the statement that reads them is made
// from this value in one place (export/source/TableQuery.h).
struct KeyRange {
    std::vector<KeyColumn> key;  // by which key; none: the whole table, unordered
    std::optional<KeyValue> after;
    std::optional<KeyValue> upTo;
    bool empty = false;

    bool whole() const { return !empty && !after && !upTo; }
};

}  // namespace exporter
