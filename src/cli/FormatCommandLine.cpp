/*
 * Turns the format options given on the command line into exporter::FormatOptions and checks them.
 * readFormatOptions reads, in order: the type (from --format, or else from the output's name and
 * its preset), the compression (the name's, replaced by --output-compression when given), then the
 * SQL, Parquet and text options. It then refuses options the chosen type does not take and warns
 * where the name's ending disagrees, and it writes its outputs only after every step has
 * succeeded. checkOutputChoices runs later on the built request, item by item. The Choices tables
 * are statics built once and used both here, to read words, and by the copied command line, to
 * spell them.
 */
#include "cli/FormatCommandLine.h"

#include "core/Defaults.h"
#include "export/output/Compressor.h"
#include "export/formats/FileTypes.h"
#include "export/output/InPlaceTarget.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace cli {
namespace {

using exporter::FileType;
using exporter::FormatOption;

// Each format option's place in the table of options.
constexpr std::pair<FormatOption, Opt> kFormatOptions[] = {
    {FormatOption::Separator, Opt::Separator}, {FormatOption::NoHeader, Opt::NoHeader},
    {FormatOption::Quote, Opt::Quote},         {FormatOption::Null, Opt::Null},
    {FormatOption::Lf, Opt::Lf},               {FormatOption::Bom, Opt::Bom},
    {FormatOption::Binary, Opt::Binary},       {FormatOption::FormulaGuard, Opt::FormulaGuard},
    {FormatOption::LoadData, Opt::LoadData},   {FormatOption::Into, Opt::Into},
    {FormatOption::RowsPerStatement, Opt::RowsPerStatement},
    {FormatOption::ParquetEncoding, Opt::ParquetEncoding},
};

// Declared ahead because readType uses it; it is defined further down.
QString fileName(const OptionValues& given);

// For example, "--format parquet".
QString typeText(FileType type) { return QStringLiteral("--format ") + QLatin1String(type->word); }

// Why a type refuses --binary, compression or a terminal, in the tool's
// words, by the type's --format word.
struct TypeRefusals {
    // Compared with FileType::word. A null text in the fields below means the generic message is
    // used.
    const char* word;
    const char* binary;
    const char* compression;
    const char* terminal;
};
// Types not listed get kNone from refusalsOf, and so get the generic messages.
constexpr TypeRefusals kTypeRefusals[] = {
    {"sql", "--binary does not apply to --format sql: binary values are written as hex literals.", nullptr, nullptr},
    {"parquet", "--binary does not apply to --format parquet: binary values are byte arrays.",
     "A Parquet file (--format parquet) compresses its pages itself: no .gz or .zst at the end of its name; choose "
     "its codec with --output-compression zstd (the default), snappy, gzip or none.",
     "A Parquet file (--format parquet) is not for a terminal: redirect standard output to a file or give --output "
     "FILE."},
    {"xlsx", nullptr,
     "A workbook (--format xlsx) is compressed already: no --output-compression, and no .gz or .zst at the end of "
     "its name.",
     "A workbook (--format xlsx) is not for a terminal: redirect standard output to a file or give --output FILE."},
};

const TypeRefusals& refusalsOf(FileType type) {
    // All of its texts are null, so every refusal of an unlisted type falls back to the plain
    // text.
    static constexpr TypeRefusals kNone{nullptr, nullptr, nullptr, nullptr};
    for (const TypeRefusals& r : kTypeRefusals)
        if (std::strcmp(r.word, type->word) == 0) return r;
    return kNone;
}

// The refusal's text, or the plain one where the table has none.
QString refusalText(const char* text, const QString& plain) { return text ? QString::fromUtf8(text) : plain; }

// Why an option the type does not take is refused, in the words of its own
// kind of file.
QString refusal(FormatOption option, const OptionSpec& spec, FileType type) {
    // The checks go from the most specific to the most general. --quote with xlsx gives "--quote
    // applies to delimited text, not to --format xlsx."
    const QString name = QStringLiteral("--") + spec.longName();
    if (option == FormatOption::LoadData)
        return name + QStringLiteral(" applies to delimited text only, not to ") + typeText(type) + QLatin1Char('.');
    if (option == FormatOption::Binary && refusalsOf(type).binary) return QString::fromUtf8(refusalsOf(type).binary);
    if (option == FormatOption::Into || option == FormatOption::RowsPerStatement)
        return name + QStringLiteral(" applies to --format sql only.");
    if (option == FormatOption::ParquetEncoding) return name + QStringLiteral(" applies to --format parquet only.");
    return name + QStringLiteral(" applies to delimited text, not to ") + typeText(type) + QLatin1Char('.');
}

// The options that shape another type, refused rather than silently left
// unused.
bool checkTypeOptions(const OptionValues& given, const exporter::FormatOptions& f, QString& error) {
    const FileType type = f.type;
    // The first given option the type does not take is the one reported, so the order of
    // kFormatOptions decides which error appears when there are several.
    for (const auto& [formatOption, id] : kFormatOptions) {
        if (!given.isSet(id) || type->takes(formatOption)) continue;
        error = refusal(formatOption, option(id), type);
        return false;
    }
    // Checked only when --binary was given, so a binary setting left at its default is never
    // refused here.
    if (!type->rawBinary && given.isSet(Opt::Binary) && f.binary == exporter::BinaryEncoding::Raw) {
        error = QStringLiteral("--binary raw cannot be used with ") + typeText(type) +
                QStringLiteral(", which holds text only: use hex or base64 (the default there).");
        return false;
    }
    // f.compression may come from the name alone, so "data.xlsx.gz" is refused here too. For
    // page-compressing types, readCompression never changes f.compression, so "x.parquet.gz" also
    // ends here with the Parquet text.
    if (!type->streamCompression && f.compression != exporter::Compression::None) {
        error = refusalText(refusalsOf(type).compression, typeText(type) + QStringLiteral(" is not compressed."));
        return false;
    }
    return true;
}

bool readType(const OptionValues& given, const exporter::NamedType& named, exporter::FormatOptions& f,
              QString& error) {
    if (!given.isSet(Opt::Format)) {
        // Without --format, the type comes from the name's ending, or is delimited text.
        // applyNamePreset may then replace it with a preset's type; the separator it returns is
        // not needed here.
        f.type = named.type.value_or(exporter::textFileType());
        applyNamePreset(fileName(given), f);
        return true;
    }
    const QString word = given.value(Opt::Format);
    // The word may be a type or one of its presets, which is why fileTypeForWord gets f.
    if (const FileType type = exporter::fileTypeForWord(word, &f)) {
        f.type = type;
        return true;
    }
    const QStringList words = formatWords();
    // Lists every word from formatWords as "a, b, c or d".
    error = QStringLiteral("Unknown --format value \"%1\": use %2 or %3.")
                .arg(word, words.mid(0, words.size() - 1).join(QStringLiteral(", ")), words.back());
    return false;
}

// A level after the codec's name ("zstd:19"), in `range`; 0 without one.
bool readLevel(const QString& value, bool takesLevel, exporter::LevelRange range, int& level, QString& error) {
    // No colon means no level: 0, which stands for the codec's default.
    level = 0;
    if (!value.contains(QLatin1Char(':'))) return true;
    const QString name = value.section(QLatin1Char(':'), 0, 0).toLower();
    bool ok = false;
    // Everything after the first colon must parse as an integer within the inclusive range.
    // "zstd:" and "zstd:1:2" both fail here. A codec without levels rejects any colon at all.
    level = value.section(QLatin1Char(':'), 1).toInt(&ok);
    if (takesLevel && ok && level >= range.lowest && level <= range.highest) return true;
    error = !takesLevel ? QStringLiteral("--output-compression %1 takes no level.").arg(name)
                        : QStringLiteral("The --output-compression level of %1 must be a number from %2 to %3, not \"%4\".")
                              .arg(name)
                              .arg(range.lowest)
                              .arg(range.highest)
                              .arg(value.section(QLatin1Char(':'), 1));
    return false;
}

// "zstd:19", "snappy": the codec of a type that compresses its own pages.
bool readColumnCompression(const QString& value, exporter::FormatOptions& f, QString& error) {
    using exporter::ColumnCompression;
    const auto c = columnCompressions().read(value.section(QLatin1Char(':'), 0, 0), error);
    if (!c) return false;
    f.columnCompression = *c;
    // Only gzip and zstd take levels, and they reuse the whole-file compressor's range. For other
    // codecs the range computed is never used, because takesLevel is false.
    const bool levels = *c == ColumnCompression::Gzip || *c == ColumnCompression::Zstd;
    const exporter::LevelRange range = exporter::compressionLevels(
        *c == ColumnCompression::Gzip ? exporter::Compression::Gzip : exporter::Compression::Zstd);
    return readLevel(value, levels, range, f.columnCompressionLevel, error);
}

// "gzip", "zstd:19": the compressor of the whole file and its level (0
// for its default); for a type that compresses its own pages, their codec.
bool readCompression(const QString& value, exporter::FormatOptions& f, QString& error) {
    // Page-compressing types read the whole value as a page codec. f.compression then keeps what
    // the name gave.
    if (f.type->columnCompression) return readColumnCompression(value, f, error);
    const QString name = value.section(QLatin1Char(':'), 0, 0);
    const auto c = outputCompressions().read(name, error);
    if (!c) {
        // A codec only some types compress their pages with: say which.
        QString unused;
        // The first read failed, so its error is replaced only if some page-compressing type knows
        // the name. "snappy" with text output then names the type that does; if several types know
        // it, the last one found wins.
        for (FileType type : exporter::fileTypes())
            if (type->columnCompression && columnCompressions().read(name, unused))
                error = QStringLiteral("--output-compression %1 applies to %2 only; a whole file is compressed with "
                                       "gzip or zstd.")
                            .arg(name.toLower(), typeText(type));
        return false;
    }
    f.compression = *c;
    // "none" takes no level, so "none:3" is refused.
    return readLevel(value, *c != exporter::Compression::None, exporter::compressionLevels(*c), f.compressionLevel,
                     error);
}

bool readSqlOptions(const OptionValues& given, exporter::FormatOptions& f, QString& error) {
    if (given.isSet(Opt::Into)) {
        f.sqlTable = given.value(Opt::Into);
        // "--into=" with nothing after it is refused rather than treated as no table.
        if (f.sqlTable.isEmpty()) {
            error = QStringLiteral("--into needs a table name.");
            return false;
        }
    }
    if (given.isSet(Opt::RowsPerStatement)) {
        bool ok = false;
        f.rowsPerStatement = given.value(Opt::RowsPerStatement).toLongLong(&ok);
        // "0", "-5" and "10k" are all refused.
        if (!ok || f.rowsPerStatement < 1) {
            error = QStringLiteral("--rows-per-statement needs a whole number of at least 1, not \"") +
                    given.value(Opt::RowsPerStatement) + QStringLiteral("\".");
            return false;
        }
    }
    return true;
}

bool readParquetOptions(const OptionValues& given, exporter::FormatOptions& f, QString& error) {
    if (!given.isSet(Opt::ParquetEncoding)) return true;
    const auto e = parquetEncodings().read(given.value(Opt::ParquetEncoding), error);
    // On an unknown word, read has set the error and f keeps its default encoding.
    if (e) f.parquetEncoding = *e;
    return e.has_value();
}

bool readTextOptions(const OptionValues& given, exporter::FormatOptions& f, QString& error) {
    if (given.isSet(Opt::Quote)) {
        const auto q = quotings().read(given.value(Opt::Quote), error);
        if (!q) return false;
        f.quoting = *q;
    }
    // Kept as UTF-8 bytes. An empty --null is set, not ignored.
    if (given.isSet(Opt::Null)) f.nullText = given.value(Opt::Null).toUtf8();
    if (given.isSet(Opt::Lf)) f.crlf = false;
    if (given.isSet(Opt::Bom)) f.byteOrderMark = true;
    if (given.isSet(Opt::Binary)) {
        const auto b = binaryEncodings().read(given.value(Opt::Binary), error);
        if (!b) return false;
        f.binary = *b;
    }
    if (given.isSet(Opt::FormulaGuard)) f.formulaGuard = true;
    return true;
}

// The name the files get: --output's, or the --name template's.
QString fileName(const OptionValues& given) {
    // --output wins over --name. Neither gives an empty name, which says no type.
    if (given.isSet(Opt::Output)) return given.value(Opt::Output);
    return given.isSet(Opt::Name) ? given.value(Opt::Name) : QString();
}

// The ending of `name` that names `type`.
QString typeEnding(const QString& name, FileType type) {
    QString file = name.toLower();
    // Compression endings come off first, and both come off when stacked with .gz outermost. Then
    // the first of the type's endings that matches is returned in lower case. "Data.CSV.gz" gives
    // ".csv".
    for (const char* compressed : {".gz", ".zst"})
        if (file.endsWith(QLatin1String(compressed))) file.chop(int(qstrlen(compressed)));
    for (const char* ending : type->endings)
        if (file.endsWith(QLatin1String(ending))) return QLatin1String(ending);
    return QString();
}

// A name whose ending says another type or compression than the options
// chose: written as chosen, with a word.
void warnOfNameContradictions(const OptionValues& given, const exporter::NamedType& named,
                              const exporter::FormatOptions& f, QStringList& warnings) {
    const QString name = fileName(given);
    // Warns only when --format was given: without it the name decides the type, so there is
    // nothing to contradict.
    if (given.isSet(Opt::Format) && named.type && *named.type != f.type)
        warnings << QStringLiteral("warning: the name \"%1\" ends in %2, but the file holds --format %3, as asked.")
                        .arg(name, typeEnding(name, *named.type), given.value(Opt::Format).toLower());
    // Warns only when --output-compression was given and the name's ending names a compressor.
    // "out.csv.gz" with zstd warns that the file is compressed with zstd.
    if (given.isSet(Opt::OutputCompression) && named.compression != exporter::Compression::None &&
        named.compression != f.compression)
        warnings << QStringLiteral("warning: the name \"%1\" ends in %2, but the file is %3, as asked.")
                        .arg(name,
                             named.compression == exporter::Compression::Gzip ? QStringLiteral(".gz")
                                                                             : QStringLiteral(".zst"),
                             f.compression == exporter::Compression::None
                                 ? QStringLiteral("not compressed")
                                 : QStringLiteral("compressed with ") + outputCompressions().word(f.compression));
}

}  // namespace

QString applyNamePreset(const QString& name, exporter::FormatOptions& format) {
    const exporter::NamedPreset* preset = exporter::presetOfName(name);
    // A name without a preset leaves format untouched and gets the default separator.
    if (preset == nullptr) return QLatin1String(core::defaults::Separator);
    format.type = exporter::fileTypeForWord(QLatin1String(preset->preset), &format);
    // A preset sets the type and its options through fileTypeForWord; a preset without its own
    // separator uses the default.
    return QLatin1String(preset->separator ? preset->separator : core::defaults::Separator);
}

QString defaultSeparator(const OptionValues& given) {
    // An explicit --format overrides the name's preset, so the separator is the default one.
    if (given.isSet(Opt::Format)) return QLatin1String(core::defaults::Separator);
    exporter::FormatOptions unused;
    return applyNamePreset(fileName(given), unused);
}

QStringList formatWords() {
    std::vector<FileType> types = exporter::fileTypes();
    // The first type of fileTypes keeps its place, and the rest are sorted by word. Each type is
    // followed by its preset words.
    std::sort(types.begin() + 1, types.end(), [](FileType a, FileType b) { return qstrcmp(a->word, b->word) < 0; });
    QStringList words;
    for (FileType t : types) {
        words << QLatin1String(t->word);
        for (const exporter::Preset& p : t->presets) words << QLatin1String(p.word);
    }
    return words;
}

const Choices<exporter::Quoting>& quotings() {
    using exporter::Quoting;
    // Built once, on the first call. The option's long name labels its error messages.
    static const Choices<Quoting> choices(option(Opt::Quote).longName(),
                                          {{"none", Quoting::None}, {"needed", Quoting::Needed}, {"all", Quoting::All}});
    return choices;
}

const Choices<exporter::BinaryEncoding>& binaryEncodings() {
    using exporter::BinaryEncoding;
    static const Choices<BinaryEncoding> choices(
        option(Opt::Binary).longName(),
        {{"raw", BinaryEncoding::Raw}, {"hex", BinaryEncoding::Hex}, {"base64", BinaryEncoding::Base64}});
    return choices;
}

const Choices<exporter::ParquetEncoding>& parquetEncodings() {
    using exporter::ParquetEncoding;
    static const Choices<ParquetEncoding> choices(option(Opt::ParquetEncoding).longName(),
                                                  {{"auto", ParquetEncoding::Auto}, {"plain", ParquetEncoding::Plain}});
    return choices;
}

const Choices<exporter::ColumnCompression>& columnCompressions() {
    using exporter::ColumnCompression;
    // Shares the --output-compression option with outputCompressions; readCompression picks
    // between the two by the type.
    static const Choices<ColumnCompression> choices(option(Opt::OutputCompression).longName(),
                                                    {{"zstd", ColumnCompression::Zstd},
                                                     {"snappy", ColumnCompression::Snappy},
                                                     {"gzip", ColumnCompression::Gzip},
                                                     {"none", ColumnCompression::None}});
    return choices;
}

const Choices<exporter::Compression>& outputCompressions() {
    using exporter::Compression;
    static const Choices<Compression> choices(
        option(Opt::OutputCompression).longName(),
        {{"gzip", Compression::Gzip}, {"zstd", Compression::Zstd}, {"none", Compression::None}});
    return choices;
}

bool readFormatOptions(const OptionValues& given, exporter::FormatOptions& format, bool& loadData,
                       QStringList& warnings, QString& error) {
    // Built locally, so format and loadData stay untouched when any step fails.
    exporter::FormatOptions f;
    // Without a choice, the output's name may say what it is.
    const exporter::NamedType named = exporter::typeOfName(fileName(given));
    if (!readType(given, named, f, error)) return false;
    // The name's compression is the starting point for every type. checkTypeOptions later refuses
    // it where the type cannot compress the whole file.
    f.compression = named.compression;
    if (given.isSet(Opt::OutputCompression) && !readCompression(given.value(Opt::OutputCompression), f, error))
        return false;
    // These calls short-circuit, so the first error wins and later options are not read.
    if (!readSqlOptions(given, f, error) || !readParquetOptions(given, f, error) || !readTextOptions(given, f, error))
        return false;
    if (!checkTypeOptions(given, f, error)) return false;
    warnOfNameContradictions(given, named, f, warnings);
    format = f;
    // checkTypeOptions has already refused --load-data for types that do not take it.
    loadData = given.isSet(Opt::LoadData);
    return true;
}

bool checkOutputChoices(const exporter::ExportRequest& request, QString& error) {
    const exporter::FormatOptions& f = request.format;
    for (const exporter::ExportItem& item : request.items) {
        // A query has no table name of its own, so SQL output of a query needs --into.
        if (f.type->takes(FormatOption::Into) && f.sqlTable.isEmpty() &&
            std::holds_alternative<exporter::QuerySource>(item.source)) {
            error = QStringLiteral("--format sql of a query needs --into NAME, the table its statements insert into.");
            return false;
        }
        // Checks the process's standard output when called, so redirecting it to a file avoids
        // this refusal.
        if (f.type->binaryBytes && exporter::isStandardOutput(item.outputPath) && ::isatty(STDOUT_FILENO)) {
            error = refusalText(refusalsOf(f.type).terminal,
                                typeText(f.type) + QStringLiteral(" is not for a terminal: give --output FILE."));
            return false;
        }
    }
    return true;
}

}  // namespace cli
