#pragma once

#include "cli/Choices.h"
#include "cli/OptionValues.h"
#include "export/request/ExportRequest.h"
#include "export/request/FormatOptions.h"

#include <QString>
#include <QStringList>

namespace cli {

// Reads the options that choose the file's format: --format, --quote,
// --null, --lf, --bom, --binary, --formula-guard, --load-data,
// --output-compression, --into, --rows-per-statement and
// --parquet-encoding. A preset
// (--format) comes first and the other options override it. Without
// --format the name of the file (--output, or the --name template of
// several) chooses the type its ending names (and ".csv" or ".tsv" CSV's
// quoting: applyNamePreset()), and without
// --output-compression a name ending in .gz or .zst chooses that
// compression; a name that says otherwise than the options given is a
// warning in `warnings`. False with a one-line usage error in `error` for a
// value not understood or an option that does not apply to the type.
bool readFormatOptions(const OptionValues& given, exporter::FormatOptions& format, bool& loadData,
                       QStringList& warnings, QString& error);

// What a file's name says of its shape where --format does not: the
// preset its ending chooses (".csv", ".tsv", also before .gz or .zst: CSV)
// applied to `format`, and the separator (a tab for ".tsv", else the
// default one).
QString applyNamePreset(const QString& name, exporter::FormatOptions& format);

// The separator without --separator: the one the output's name chooses
// without --format.
QString defaultSeparator(const OptionValues& given);

// The --format words: the default type's first, then the others' in the
// order of the alphabet, each type's presets after its own word.
QStringList formatWords();

// What only the whole request shows: an SQL file of a query needs --into,
// and a workbook does not go to a terminal. False with a usage error.
bool checkOutputChoices(const exporter::ExportRequest& request, QString& error);

// The words of --quote, --binary, --output-compression (for the whole
// file, and for a type that compresses its own pages: Parquet) and
// --parquet-encoding.
const Choices<exporter::Quoting>& quotings();
const Choices<exporter::BinaryEncoding>& binaryEncodings();
const Choices<exporter::Compression>& outputCompressions();
const Choices<exporter::ColumnCompression>& columnCompressions();
const Choices<exporter::ParquetEncoding>& parquetEncodings();

}  // namespace cli
