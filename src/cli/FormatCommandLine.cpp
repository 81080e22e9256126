#include "cli/FormatCommandLine.h"

#include "cli/Choices.h"

#include <QCommandLineParser>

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

}  // namespace

QList<QCommandLineOption> formatCommandLineOptions() {
    return {
        {kFormat,
         QStringLiteral("A preset that the options below may override: \"csv\" (--quote needed) or \"excel\" "
                        "(csv with --bom and --formula-guard, for spreadsheets)."),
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
    };
}

bool readFormatOptions(const QCommandLineParser& p, exporter::FormatOptions& format, bool& loadData, QString& error) {
    using exporter::BinaryEncoding;
    using exporter::Quoting;
    exporter::FormatOptions f;
    if (p.isSet(kFormat)) {
        enum class Preset { Csv, Excel };
        const auto preset = Choices<Preset>(kFormat, {{"csv", Preset::Csv}, {"excel", Preset::Excel}})
                                .read(p.value(kFormat), error);
        if (!preset) return false;
        f.quoting = Quoting::Needed;
        if (*preset == Preset::Excel) {
            f.byteOrderMark = true;
            f.formulaGuard = true;
        }
    }
    if (p.isSet(kQuote)) {
        const auto q =
            Choices<Quoting>(kQuote, {{"none", Quoting::None}, {"needed", Quoting::Needed}, {"all", Quoting::All}})
                .read(p.value(kQuote), error);
        if (!q) return false;
        f.quoting = *q;
    }
    if (p.isSet(kNull)) f.nullText = p.value(kNull).toUtf8();
    if (p.isSet(kLf)) f.crlf = false;
    if (p.isSet(kBom)) f.byteOrderMark = true;
    if (p.isSet(kBinary)) {
        const auto b = Choices<BinaryEncoding>(kBinary, {{"raw", BinaryEncoding::Raw},
                                                         {"hex", BinaryEncoding::Hex},
                                                         {"base64", BinaryEncoding::Base64}})
                           .read(p.value(kBinary), error);
        if (!b) return false;
        f.binary = *b;
    }
    if (p.isSet(kFormulaGuard)) f.formulaGuard = true;
    format = f;
    loadData = p.isSet(kLoadData);
    return true;
}

}  // namespace cli
