#pragma once

#include "export/request/ExportRequest.h"

#include <QString>
#include <QStringList>

namespace exporter {

// The extension of the files the request writes, without the dot: what
// names each table's file when no name is given.
QString fileExtension(const ExportRequest& request);

// The file name template used when none is given: "{table}." and the
// extension.
QString defaultNameTemplate(const ExportRequest& request);

// Why a file name template cannot name files (an unknown or unclosed
// placeholder, a folder in it), one sentence; empty when it can. It may
// hold {table}, {database}, {part} and {shard}.
QString nameTemplateError(const QString& nameTemplate);

// The file name for one table: the template with {table} and {database}
// replaced. A value that could not be part of a file name as it stands is
// encoded, byte for byte, so that no two values give the same text: "%",
// "/", control characters and a leading "." become "%" and two hex digits.
// A name too long for the file system (with room left for the temporary
// name beside it) keeps its beginning and ends the table's part with "~"
// and a short hash of the whole table name; so does `hashed`.
QString fileNameFor(const QString& nameTemplate, const QString& database, const QString& table, bool hashed = false);

// The files of several tables in a folder, in the tables' order. Names that
// differ only in case get the hash too, so they stay apart where the file
// system ignores case. False, with the reason in `error`, when the template
// gives two tables the same name or a name that cannot be a file.
bool tableFiles(const QString& folder, const QString& nameTemplate, const QString& database, const QStringList& tables,
                QStringList& paths, QString& error);

// What {part} stands for: the part's number, from 1, of at least four
// digits ("0001").
QString partText(long long part);
// What {shard} stands for: "03-of-16", the number as wide as the count.
QString shardText(int shard, int shards);
// `path` with `placeholder` replaced by `value`; a path without it gets "."
// and the value before its name's ending (the file type's, with .gz or
// .zst), or at its end when it has none: "t.csv.gz" and "0002" give
// "t.0002.csv.gz".
QString numberedPath(const QString& path, const QString& placeholder, const QString& value);

// The file of one part (from 1) of an item whose output is `outputPath`:
// the shard's name, then the part's when the request splits its files.
QString spreadPath(const ExportRequest& request, const QString& outputPath, long long part);
// The file of an incremental export's run: "{run}" in the path replaced by
// the run's number ("000003"), else ".run-000003" before the name's ending,
// as split parts are named.
QString runPath(const QString& outputPath, long long run);
// The part `path` is among the item's split parts, or 0 when it is none:
// "t.0012.csv" gives 12, "t.12.csv" and "t.csv" 0.
long long partNumberOf(const ExportRequest& request, const QString& outputPath, const QString& path);

}  // namespace exporter
