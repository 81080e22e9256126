#pragma once

#include "export/FormatOptions.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>

class QCommandLineParser;

namespace cli {

// The options of stavrix-export that choose the file's format: --format,
// --quote, --null, --lf, --bom, --binary, --formula-guard, and --load-data.
QList<QCommandLineOption> formatCommandLineOptions();

// Reads them from a parser that has parsed with formatCommandLineOptions()
// added. A preset (--format) comes first and the other options override it.
// False with a one-line usage error in `error` for a value not understood.
bool readFormatOptions(const QCommandLineParser& parser, exporter::FormatOptions& format, bool& loadData,
                       QString& error);

}  // namespace cli
