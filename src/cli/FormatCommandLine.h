#pragma once

#include "cli/Choices.h"
#include "export/ExportRequest.h"
#include "export/FormatOptions.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>

class QCommandLineParser;

namespace cli {

// The options of stavrix-export that choose the file's format: --format,
// --quote, --null, --lf, --bom, --binary, --formula-guard, --load-data,
// --output-compression, --into and --rows-per-statement.
QList<QCommandLineOption> formatCommandLineOptions();

// Reads them from a parser that has parsed with formatCommandLineOptions()
// added. A preset (--format) comes first and the other options override it.
// Without --format an --output name ending in .xlsx chooses a workbook, and
// without --output-compression one ending in .gz or .zst chooses that
// compression. False with a one-line usage error in `error` for a value not
// understood or an option that does not apply to the chosen type.
bool readFormatOptions(const QCommandLineParser& parser, exporter::FormatOptions& format, bool& loadData,
                       QString& error);

// The help's paragraph on the typed files, with an example each.
QString fileTypeHelpText();

// What only the whole request shows: an SQL file of a query needs --into,
// and a workbook does not go to a terminal. False with a usage error.
bool checkOutputChoices(const exporter::ExportRequest& request, QString& error);

// The words of --quote, --binary and --output-compression.
const Choices<exporter::Quoting>& quotings();
const Choices<exporter::BinaryEncoding>& binaryEncodings();
const Choices<exporter::Compression>& outputCompressions();

// The --format word of a file type: "text", "jsonl", "sql" or "xlsx".
QString typeWord(exporter::FileType type);

}  // namespace cli
