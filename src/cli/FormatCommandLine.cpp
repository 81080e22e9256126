#include "cli/FormatCommandLine.h"

#include "export/FileType.h"
#include "export/OutputFile.h"

#include <QCommandLineParser>

#include <unistd.h>

#include <optional>
#include <utility>

namespace cli {
namespace {

const QString kFormat = QStringLiteral("format");
const QString kQuote = QStringLiteral("quote");
const QString kNull = QStringLiteral("null");
const QString kLf = QStringLiteral("lf");
const QString kBom = QStringLiteral("bom");
const QString kBinary = QStringLiteral("binary");
const QString kFormulaGuard = QStringLiteral("formula-guard");
const QString kLoadData = QStringLiteral("load-data");
const QString kCompression = QStringLiteral("output-compression");
const QString kInto = QStringLiteral("into");
const QString kRowsPerStatement = QStringLiteral("rows-per-statement");

// Whether an option the parser may not know was given: the tests parse
// the format options alone.
bool given(const QCommandLineParser& p, const QString& name) { return p.optionNames().contains(name); }

}  // namespace

const Choices<exporter::Quoting>& quotings() {
    using exporter::Quoting;
    static const Choices<Quoting> choices(kQuote,
                                          {{"none", Quoting::None}, {"needed", Quoting::Needed}, {"all", Quoting::All}});
    return choices;
}

const Choices<exporter::BinaryEncoding>& binaryEncodings() {
    using exporter::BinaryEncoding;
    static const Choices<BinaryEncoding> choices(
        kBinary, {{"raw", BinaryEncoding::Raw}, {"hex", BinaryEncoding::Hex}, {"base64", BinaryEncoding::Base64}});
    return choices;
}

const Choices<exporter::Compression>& outputCompressions() {
    using exporter::Compression;
    static const Choices<Compression> choices(
        kCompression, {{"gzip", Compression::Gzip}, {"zstd", Compression::Zstd}, {"none", Compression::None}});
    return choices;
}

namespace {

// "gzip", "zstd:19": the compressor and its level (0 for its default).
bool readCompression(const QString& value, exporter::FormatOptions& f, QString& error) {
    using exporter::Compression;
    const QString name = value.section(QLatin1Char(':'), 0, 0);
    const auto c = outputCompressions().read(name, error);
    if (!c) return false;
    f.compression = *c;
    f.compressionLevel = 0;
    if (!value.contains(QLatin1Char(':'))) return true;
    const exporter::LevelRange range = exporter::compressionLevels(*c);
    bool ok = false;
    const int level = value.section(QLatin1Char(':'), 1).toInt(&ok);
    if (*c == Compression::None || !ok || level < range.lowest || level > range.highest) {
        error = *c == Compression::None
                    ? QStringLiteral("--output-compression none takes no level.")
                    : QStringLiteral("The --output-compression level of %1 must be a number from %2 to %3, not \"%4\".")
                          .arg(name.toLower())
                          .arg(range.lowest)
                          .arg(range.highest)
                          .arg(value.section(QLatin1Char(':'), 1));
        return false;
    }
    f.compressionLevel = level;
    return true;
}


// The options that shape delimited text, refused with the other types
// rather than silently left unused.
bool checkTypeOptions(const QCommandLineParser& p, const exporter::FormatOptions& f, bool loadData, QString& error) {
    using exporter::FileType;
    const QString type = QStringLiteral("--format ") + typeWord(f.type);
    if (f.type != FileType::Text) {
        if (loadData) {
            error = QStringLiteral("--load-data applies to delimited text only, not to ") + type + QLatin1Char('.');
            return false;
        }
        QStringList textOnly{kQuote, kNull, kLf, kBom, kFormulaGuard, QStringLiteral("separator")};
        if (f.type != FileType::Xlsx) textOnly << QStringLiteral("no-header");
        for (const QString& o : textOnly) {
            if (given(p, o)) {
                error = QStringLiteral("--") + o + QStringLiteral(" applies to delimited text, not to ") + type +
                        QLatin1Char('.');
                return false;
            }
        }
    }
    if (f.type != FileType::Sql) {
        for (const QString& o : {kInto, kRowsPerStatement}) {
            if (given(p, o)) {
                error = QStringLiteral("--") + o + QStringLiteral(" applies to --format sql only.");
                return false;
            }
        }
    }
    if (f.type == FileType::Sql && given(p, kBinary)) {
        error = QStringLiteral("--binary does not apply to --format sql: binary values are written as hex literals.");
        return false;
    }
    if ((f.type == FileType::JsonLines || f.type == FileType::Xlsx) && given(p, kBinary) &&
        f.binary == exporter::BinaryEncoding::Raw) {
        error = QStringLiteral("--binary raw cannot be used with ") + type +
                QStringLiteral(", which holds text only: use hex or base64 (the default there).");
        return false;
    }
    if (f.type == FileType::Xlsx && f.compression != exporter::Compression::None) {
        error = QStringLiteral("A workbook (--format xlsx) is compressed already: no --output-compression, and no "
                               ".gz or .zst at the end of its name.");
        return false;
    }
    return true;
}

}  // namespace

QString typeWord(exporter::FileType type) {
    switch (type) {
        case exporter::FileType::JsonLines: return QStringLiteral("jsonl");
        case exporter::FileType::Sql: return QStringLiteral("sql");
        case exporter::FileType::Xlsx: return QStringLiteral("xlsx");
        case exporter::FileType::Text: break;
    }
    return QStringLiteral("text");
}

QList<QCommandLineOption> formatCommandLineOptions() {
    return {
        {kFormat,
         QStringLiteral("The kind of file. Delimited text: \"text\" (the default), or a preset that the options "
                        "below may override: \"csv\" (--quote needed) or \"excel\" (csv with --bom and "
                        "--formula-guard, for spreadsheets). Typed files: \"jsonl\" (JSON Lines, an object per "
                        "row), \"sql\" (INSERT statements), \"xlsx\" (an Excel workbook; also chosen by an "
                        "--output name ending in .xlsx)."),
         QStringLiteral("NAME")},
        {kQuote,
         QStringLiteral("none: values as they are (the default); needed: between double quotes when a value holds "
                        "the separator, a double quote, CR or LF, or equals the NULL text, inner quotes doubled "
                        "(RFC 4180); all: every value that is not NULL between double quotes."),
         QStringLiteral("HOW")},
        {kNull,
         QStringLiteral("The text written for NULL. Default: nothing. With --quote needed or all an empty value is "
                        "written as \"\", so NULL and empty text differ."),
         QStringLiteral("TEXT")},
        {kLf, QStringLiteral("End lines with LF alone instead of CR LF.")},
        {kBom, QStringLiteral("Begin the file with the UTF-8 byte-order mark, for spreadsheets.")},
        {kBinary,
         QStringLiteral("How binary, varbinary and blob values are written: raw bytes (the default), hex or base64."),
         QStringLiteral("HOW")},
        {kFormulaGuard,
         QStringLiteral("Put ' before a text value that begins with =, +, -, @, TAB or CR, so a spreadsheet does not "
                        "run it as a formula; numbers and binary values are never changed. The file then no longer "
                        "holds those values exactly.")},
        {kLoadData,
         QStringLiteral("Export nothing; print the LOAD DATA LOCAL INFILE statement that loads the file these "
                        "options write back into a table of the same columns. Every value comes back exactly with "
                        "--quote needed or all and --null NULL, binary values raw, hex or base64 alike, except FLOAT "
                        "values that need more than six digits; not with --formula-guard, nor with --bom and "
                        "--no-header. What the chosen options would lose is printed on standard error.")},
        {kCompression,
         QStringLiteral("Compress the file: gzip or zstd, with an optional level (gzip:9, zstd:19; gzip 1 to 9, "
                        "default 6; zstd 1 to 22, default 3), or none. Default: by the --output name's end, .gz "
                        "or .zst, else none. Not with xlsx."),
         QStringLiteral("NAME")},
        {kInto,
         QStringLiteral("--format sql: the table the INSERT statements name. Default: the exported table; "
                        "required for a query."),
         QStringLiteral("NAME")},
        {kRowsPerStatement,
         QStringLiteral("--format sql: at most N rows per INSERT statement. Default: as many as fit in 1 MiB."),
         QStringLiteral("N")},
    };
}

bool readFormatOptions(const QCommandLineParser& p, exporter::FormatOptions& format, bool& loadData, QString& error) {
    using exporter::BinaryEncoding;
    using exporter::Quoting;
    exporter::FormatOptions f;
    using exporter::FileType;
    // Without a choice, the output's name may say what it is.
    const QString output = given(p, QStringLiteral("output")) ? p.value(QStringLiteral("output")) : QString();
    const exporter::NamedType named = exporter::typeOfName(output);
    if (p.isSet(kFormat)) {
        enum class Preset { Text, Csv, Excel, JsonLines, Sql, Xlsx };
        const auto preset = Choices<Preset>(kFormat, {{"text", Preset::Text},
                                                      {"csv", Preset::Csv},
                                                      {"excel", Preset::Excel},
                                                      {"jsonl", Preset::JsonLines},
                                                      {"sql", Preset::Sql},
                                                      {"xlsx", Preset::Xlsx}})
                                .read(p.value(kFormat), error);
        if (!preset) return false;
        switch (*preset) {
            case Preset::Text: break;
            case Preset::Csv: f.quoting = Quoting::Needed; break;
            case Preset::Excel:
                f.quoting = Quoting::Needed;
                f.byteOrderMark = true;
                f.formulaGuard = true;
                break;
            case Preset::JsonLines: f.type = FileType::JsonLines; break;
            case Preset::Sql: f.type = FileType::Sql; break;
            case Preset::Xlsx: f.type = FileType::Xlsx; break;
        }
    } else if (named.type == FileType::Xlsx) {
        f.type = FileType::Xlsx;
    }
    f.compression = named.compression;
    if (p.isSet(kCompression) && !readCompression(p.value(kCompression), f, error)) return false;
    if (p.isSet(kInto)) {
        f.sqlTable = p.value(kInto);
        if (f.sqlTable.isEmpty()) {
            error = QStringLiteral("--into needs a table name.");
            return false;
        }
    }
    if (p.isSet(kRowsPerStatement)) {
        bool ok = false;
        f.rowsPerStatement = p.value(kRowsPerStatement).toLongLong(&ok);
        if (!ok || f.rowsPerStatement < 1) {
            error = QStringLiteral("--rows-per-statement needs a whole number of at least 1, not \"") +
                    p.value(kRowsPerStatement) + QStringLiteral("\".");
            return false;
        }
    }
    if (p.isSet(kQuote)) {
        const auto q = quotings().read(p.value(kQuote), error);
        if (!q) return false;
        f.quoting = *q;
    }
    if (p.isSet(kNull)) f.nullText = p.value(kNull).toUtf8();
    if (p.isSet(kLf)) f.crlf = false;
    if (p.isSet(kBom)) f.byteOrderMark = true;
    if (p.isSet(kBinary)) {
        const auto b = binaryEncodings().read(p.value(kBinary), error);
        if (!b) return false;
        f.binary = *b;
    }
    if (p.isSet(kFormulaGuard)) f.formulaGuard = true;
    if (!checkTypeOptions(p, f, p.isSet(kLoadData), error)) return false;
    format = f;
    loadData = p.isSet(kLoadData);
    return true;
}

QString fileTypeHelpText() {
    return QStringLiteral(R"(
Typed files follow each column's type instead of the server's text:
  --format jsonl  an object per row; integers up to 2^53 and floating point
                  as numbers, DECIMAL as strings, date-times as ISO 8601,
                  binary as base64:   --format jsonl --output orders.jsonl
  --format sql    INSERT statements that load back through the mariadb
                  client:             --format sql --into copy --output t.sql
  --format xlsx   an Excel workbook, typed cells, bold header row, a new
                  sheet after 1,048,576 rows:         --output orders.xlsx
  compressed      any but xlsx, by --output-compression or the name's end:
                  --format csv --output orders.csv.gz
)");
}

bool checkOutputChoices(const exporter::ExportRequest& request, QString& error) {
    using exporter::FileType;
    for (const exporter::ExportItem& item : request.items) {
        if (request.format.type == FileType::Sql && request.format.sqlTable.isEmpty() &&
            std::holds_alternative<exporter::QuerySource>(item.source)) {
            error = QStringLiteral("--format sql of a query needs --into NAME, the table its statements insert into.");
            return false;
        }
        if (request.format.type == FileType::Xlsx && exporter::OutputFile::isStandardOutput(item.outputPath) &&
            ::isatty(STDOUT_FILENO)) {
            error = QStringLiteral("A workbook (--format xlsx) is not for a terminal: redirect standard output to a "
                                   "file or give --output FILE.");
            return false;
        }
    }
    return true;
}

}  // namespace cli
