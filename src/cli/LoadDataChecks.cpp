/*
 * Judges whether a file written by the request could be loaded back with LOAD DATA, at two levels.
 * loadDataRefusal() names the first choice that makes a load impossible, checked in a fixed order.
 * loadDataLosses() lists in one sentence each every choice under which values would come back
 * changed. The losses also need the result's columns, since FLOAT columns are known only from
 * them.
 */
#include "cli/LoadDataChecks.h"

#include "export/output/S3Location.h"

#include <algorithm>

namespace cli {

QString loadDataRefusal(const exporter::ExportRequest& r) {
    if (r.items.size() != 1)
        return QStringLiteral("--load-data prints the statement for one file; give one table or query.");
    // Only the name "-" counts as standard output here.
    if (r.items.front().outputPath == QLatin1String("-"))
        return QStringLiteral("--load-data needs an output file; standard output cannot be loaded back.");
    if (exporter::S3Location::isUrl(r.items.front().outputPath))
        return QStringLiteral("--load-data needs a local output file; LOAD DATA cannot read an object in a bucket.");
    if (r.separator.isEmpty())
        return QStringLiteral("--load-data needs a separator; with an empty one the fields of a line cannot be told apart.");
    if (r.separator.contains(QLatin1Char('"')) || r.separator.contains(QLatin1Char('\r')) ||
        r.separator.contains(QLatin1Char('\n')))
        return QStringLiteral("--load-data needs a separator without double quotes, CR or LF.");
    return {};
}

QStringList loadDataLosses(const exporter::ExportRequest& r, const exporter::ResultColumns& columns) {
    const exporter::FormatOptions& f = r.format;
    // Compared as UTF-8 bytes, so a separator beyond ASCII shows as bytes of 0x80 and above below.
    const QByteArray separator = r.separator.toUtf8();
    QStringList losses;
    if (f.quoting == exporter::Quoting::None)
        losses << QStringLiteral("Without quotes (--quote needed or all), a value that holds the separator, a double "
                                 "quote, CR or LF does not come back as it was.");
    // The check that the separator lies inside NULL runs only when the NULL text is NULL; a
    // separator L or UL would split it.
    if (f.nullText != "NULL")
        losses << QStringLiteral("Only the NULL text NULL (--null NULL) is read back as NULL; NULL values would come "
                                 "back as the text \"%1\", or fail to load into columns that cannot hold it.")
                      .arg(QString::fromUtf8(f.nullText));
    else if (QByteArray("NULL").contains(separator))
        losses << QStringLiteral("The separator is part of the NULL text NULL, so NULL values split their line.");
    if (std::any_of(separator.begin(), separator.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        losses << QStringLiteral("The server does not fully support separators beyond ASCII in LOAD DATA (it warns "
                                 "so); the load may not be exact.");
    if (f.formulaGuard)
        losses << QStringLiteral("With --formula-guard, text values that begin with =, +, -, @, TAB or CR come back "
                                 "with a leading '.");
    if (f.byteOrderMark && !r.headerLine)
        losses << QStringLiteral("Without the header line, the byte-order mark becomes part of the first value.");
    if (!columns.floatColumns.isEmpty())
        losses << QStringLiteral("The server writes FLOAT values with six significant digits, so values of %1 that "
                                 "need more come back rounded.")
                      .arg(columns.floatColumns.join(QStringLiteral(", ")));
    // Empty when nothing applies: quotes in use, the NULL text NULL outside the separator, an
    // ASCII separator, no guard, no mark or a header line, and no FLOAT columns.
    return losses;
}

}  // namespace cli
