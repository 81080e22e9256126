#pragma once

#include "export/request/ExportRequest.h"

#include <QString>
#include <QStringList>

namespace exporter {

class TableKey;

// How every statement of TableQuery::checksum begins.
inline constexpr const char* kChecksumStart = "SELECT COUNT(*), COALESCE(BIT_XOR(CRC32(CONCAT_WS('#', ";

// The statements that read a table source's rows, made in one place from
// its choices and a range of its key: the chosen columns (each quoted), the
// table, the range as conditions on the key, and the user's condition kept
// whole between parentheses, on a line of its own so that a comment ending
// it ends there.
class TableQuery {
public:
    // `selectList`: the columns of the file, quoted.
    TableQuery(const TableSource& source, QString selectList);

    // The rows of `range` (the source's own, for the whole table when it
    // has none); in the key's order when `ordered`.
    QString rows(const KeyRange& range, bool ordered = false) const;
    // The key value `offset` rows into `range`, in the key's order.
    QString keyAt(const KeyRange& range, long long offset) const;
    // A single-column key's least and greatest values in `range`, the
    // user's condition left out: two lookups in the key's index.
    QString keyEnds(const KeyRange& range) const;
    // The first key value of `range` in the key's order, or its last when
    // `last`, the user's condition left out: one lookup in the key's index.
    QString keyEdge(const KeyRange& range, bool last) const;
    // The first key value of `range` whose first column is `value` or past
    // it, the user's condition left out: one lookup in the key's index.
    QString keyFrom(const KeyRange& range, const QByteArray& value) const;
    // How many rows `range` holds.
    QString count(const KeyRange& range) const;
    // An incremental run's bounds as conditions on its column.
    static QStringList watermarkTerms(const Watermark& watermark);
    // How many rows `range` holds and an order-free checksum of their
    // `columns`: each row's values (and which are NULL) through CRC32, the
    // rows' sums joined by XOR.
    QString checksum(const KeyRange& range, const QStringList& columns) const;
    // The same per partition of a dataset: a row for each distinct set of
    // `partitionColumns` values, as their bytes are (no collation joins two
    // spellings, nor a value with trailing spaces to one without), the
    // count and checksum first and then the values. Partitions that a
    // dataset's folders join (NULL and the empty value) are summed by the
    // reader of the rows (PartitionFigures.h).
    QString partitionChecksum(const KeyRange& range, const QStringList& columns,
                              const QStringList& partitionColumns) const;

private:
    // The range as conditions on its key.
    static QStringList keyTerms(const KeyRange& range);
    // " FROM `t` WHERE ...": the user's condition unwrapped where nothing
    // follows it (`last`) and no range narrows it.
    QString from(const KeyRange& range, bool last) const;

    const TableSource& source_;
    QString selectList_;
};

// What a statement of a source selects: the chosen columns (each quoted),
// or `allColumns` when none is chosen (the catalogue's list, or "*" when it
// is empty).
QString selectList(const TableSource& source, const QStringList& allColumns);

// The statement that reads a source's rows: its table's within its range,
// or a query as written.
QString sourceQuery(const Source& source, const QStringList& allColumns = {});

// What every session of the program asks before it reads rows, whatever
// the server's defaults or its init_connect set: the data in UTF-8, no row
// limit, CHAR values unpadded; for a file type that asks for it, TIMESTAMP
// values in UTC.
QString sessionStatement(FileType type = textFileType());

// What starts a connection's transaction in one consistent snapshot and
// holds the tables (their metadata locks) from its start.
QStringList snapshotStatements(const QStringList& tables);

}  // namespace exporter
