#pragma once

#include <QByteArrayView>
#include <QString>

namespace exporter {

// What Hive, Spark and DuckDB name the partition of a NULL (or empty) value.
inline constexpr char kHiveDefaultPartition[] = "__HIVE_DEFAULT_PARTITION__";

// `bytes` as Hive escapes a path name: control characters, DEL and
// "#%'*/:=?\{[]^ as "%" and two upper-case hex digits; bytes that are not
// UTF-8 too, so every name is valid text. Readers undo it, so a value with
// a "/" or "=" stays one folder and reads back as it was.
QString hiveEscaped(QByteArrayView bytes);

// The folder of one partition column's value: "column=value", both
// escaped. A null `value` and an empty one give Hive's default partition.
// Since the name begins with the column's, no value makes "." or "..".
// Throws core::Failure when the name is too long for a folder.
QString hiveFolder(const QString& column, const char* value, unsigned long length);

}  // namespace exporter
