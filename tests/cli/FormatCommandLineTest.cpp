/*
 * Tests cli::readFormatOptions through read(). read() parses the arguments with a
 * QCommandLineParser that holds every option from cli::commandLineOptions, wraps the result with
 * OptionValues::fromParser, and collects the format, the load-data flag, any warnings and the
 * error in a Read. The cases cover presets and the options that override them, values read without
 * regard to case, and the type and compression taken from the output name or given outright. They
 * also cover warnings when a name disagrees with the options, Parquet's own codec and encoding,
 * and usage errors for options a type does not take. The last format test also calls
 * checkOutputChoices on a request it builds itself.
 */
#include "cli/FormatCommandLine.h"
#include "cli/OptionTable.h"
#include "export/formats/FileTypes.h"
#include "support/QtPrinters.h"

#include <QCommandLineParser>
#include <gtest/gtest.h>

using exporter::BinaryEncoding;
using exporter::FormatOptions;
using exporter::Quoting;

namespace {

// `ok` stays false unless readFormatOptions succeeds. `error` holds the message from either the Qt
// parser or readFormatOptions.
struct Read {
    bool ok = false;
    FormatOptions format;
    bool loadData = false;
    QStringList warnings;
    QString error;
};

Read read(QStringList args) {
    QCommandLineParser p;
    p.addOptions(cli::commandLineOptions());
    args.prepend(QStringLiteral("stavrix-export"));
    Read r;
    // Unknown options or a missing value fail here, before readFormatOptions runs, leaving
    // `format` at its defaults.
    if (!p.parse(args)) {
        r.error = p.errorText();
        return r;
    }
    r.ok = cli::readFormatOptions(cli::OptionValues::fromParser(p), r.format, r.loadData, r.warnings, r.error);
    return r;
}

exporter::FileType type(const char* word) { return exporter::fileTypeForWord(QLatin1String(word)); }

// Builds the expected text options. Fields not named here stay at the FormatOptions defaults.
FormatOptions make(Quoting q, QByteArray null, bool crlf, bool bom, BinaryEncoding b, bool guard) {
    FormatOptions f;
    f.quoting = q;
    f.nullText = std::move(null);
    f.crlf = crlf;
    f.byteOrderMark = bom;
    f.binary = b;
    f.formulaGuard = guard;
    return f;
}

// Compares only the six text fields; type and compression are checked by other tests.
bool same(const FormatOptions& a, const FormatOptions& b) {
    return a.quoting == b.quoting && a.nullText == b.nullText && a.crlf == b.crlf &&
           a.byteOrderMark == b.byteOrderMark && a.binary == b.binary && a.formulaGuard == b.formulaGuard;
}

}  // namespace

TEST(FormatCommandLine, PresetsComeFirstAndOptionsOverrideThem) {
    using B = BinaryEncoding;
    using Q = Quoting;
    struct Case {
        QStringList args;
        FormatOptions expected;
    };
    // A preset applies first, then explicit options, wherever they appear on the line. With
    // "--quote none --format excel", the quoting stays None while the other excel settings remain.
    const std::vector<Case> cases{
        {{}, FormatOptions()},
        {{"--format", "csv"}, make(Q::Needed, "", true, false, B::Raw, false)},
        {{"--format", "excel"}, make(Q::Needed, "", true, true, B::Raw, true)},
        {{"--quote", "none", "--format", "excel"}, make(Q::None, "", true, true, B::Raw, true)},
        {{"--format", "csv", "--quote", "all"}, make(Q::All, "", true, false, B::Raw, false)},
        {{"--quote", "needed", "--null", "NULL", "--binary", "hex"}, make(Q::Needed, "NULL", true, false, B::Hex, false)},
        {{"--null", "", "--lf", "--bom", "--binary", "base64", "--formula-guard"},
         make(Q::None, "", false, true, B::Base64, true)},
        {{"--null", QStringLiteral("∅"), "--binary", "raw"}, make(Q::None, "\xe2\x88\x85", true, false, B::Raw, false)},
    };
    for (const auto& c : cases) {
        const Read r = read(c.args);
        ASSERT_TRUE(r.ok) << c.args.join(' ').toStdString() << ": " << r.error.toStdString();
        EXPECT_TRUE(same(r.format, c.expected)) << c.args.join(' ').toStdString();
        // None of these lines names --load-data.
        EXPECT_FALSE(r.loadData);
    }
    EXPECT_TRUE(same(read({}).format, FormatOptions()));
    // --load-data is accepted alongside --format csv.
    EXPECT_TRUE(read({"--load-data", "--format", "csv"}).loadData);
}

TEST(FormatCommandLine, EnumeratedValuesIgnoreCaseAsTheLinkOptionsDo) {
    using Q = exporter::Quoting;
    using B = exporter::BinaryEncoding;
    EXPECT_EQ(read({"--quote", "NEEDED"}).format.quoting, Q::Needed);
    EXPECT_EQ(read({"--quote", "All"}).format.quoting, Q::All);
    EXPECT_EQ(read({"--binary", "HEX"}).format.binary, B::Hex);
    EXPECT_TRUE(read({"--format", "Excel"}).format.formulaGuard);
    // A preset name is matched without regard to case too.
    EXPECT_TRUE(read({"--format", "CSV"}).ok);
}

TEST(FormatCommandLine, BadValuesAreUsageErrorsNamingTheChoices) {
    // Each message lists every accepted choice, in a fixed order.
    const std::vector<std::pair<QStringList, QString>> cases{
        {{"--format", "tsv"}, "Unknown --format value \"tsv\": use text, csv, excel, jsonl, parquet, sql or xlsx."},
        {{"--quote", "some"}, "Unknown --quote value \"some\": use none, needed or all."},
        {{"--binary", "octal"}, "Unknown --binary value \"octal\": use raw, hex or base64."},
        {{"--binary", ""}, "Unknown --binary value \"\": use raw, hex or base64."},
    };
    for (const auto& [args, message] : cases) {
        const Read r = read(args);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, message);
    }
}

TEST(FormatCommandLine, TheTypeAndCompressionComeFromTheOptionsOrTheOutputName) {
    using C = exporter::Compression;
    struct Case {
        QStringList args;
        exporter::FileType type;
        C compression;
        int level;
    };
    // A ".csv" name is a text type. An explicit --format or --output-compression wins over the
    // name. Level 0 means no level was given, and "ZSTD:19" is read without regard to case.
    const std::vector<Case> cases{
        {{"--output", "a.txt"}, type("text"), C::None, 0},
        // Every type is chosen by its name's ending, as the wizard chooses it.
        {{"--output", "a.sql"}, type("sql"), C::None, 0},
        {{"--output", "a.jsonl.zst"}, type("jsonl"), C::Zstd, 0},
        {{"--name", "{table}.xlsx"}, type("xlsx"), C::None, 0},
        {{"--name", "{table}.csv.gz"}, type("text"), C::Gzip, 0},
        {{"--output", "/x/A.XLSX"}, type("xlsx"), C::None, 0},
        {{"--output", "a.csv.gz"}, type("text"), C::Gzip, 0},
        {{"--output", "a.jsonl.zst", "--format", "jsonl"}, type("jsonl"), C::Zstd, 0},
        {{"--output", "a.gz", "--output-compression", "none"}, type("text"), C::None, 0},
        {{"--output", "-", "--format", "sql", "--output-compression", "ZSTD:19"}, type("sql"), C::Zstd, 19},
        {{"--format", "csv", "--output-compression", "gzip:1"}, type("text"), C::Gzip, 1},
        {{"--output", "a.xlsx", "--format", "text"}, type("text"), C::None, 0},
    };
    for (const auto& c : cases) {
        const Read r = read(c.args);
        ASSERT_TRUE(r.ok) << c.args.join(' ').toStdString() << ": " << r.error.toStdString();
        EXPECT_EQ(r.format.type, c.type) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.format.compression, c.compression) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.format.compressionLevel, c.level) << c.args.join(' ').toStdString();
    }
    // The --into name is kept exactly as typed, backtick included.
    const Read sql = read({"--format", "sql", "--into", "t`x", "--rows-per-statement", "500"});
    EXPECT_EQ(sql.format.sqlTable, QStringLiteral("t`x"));
    EXPECT_EQ(sql.format.rowsPerStatement, 500);
    // JSON Lines accepts hex for binary values; raw is refused further down.
    EXPECT_EQ(read({"--format", "jsonl", "--binary", "hex"}).format.binary, exporter::BinaryEncoding::Hex);
}

// A name whose ending says another type or compression than the options
// given is written as the options say, with one line saying so; a name
// that says nothing, or the same, says nothing.
TEST(FormatCommandLine, ANameThatSaysOtherwiseThanTheOptionsIsAWarning) {
    const std::vector<std::pair<QStringList, QStringList>> cases{
        {{"--output", "out.xlsx", "--format", "csv"},
         {"warning: the name \"out.xlsx\" ends in .xlsx, but the file holds --format csv, as asked."}},
        {{"--output", "out.csv", "--format", "xlsx"},
         {"warning: the name \"out.csv\" ends in .csv, but the file holds --format xlsx, as asked."}},
        {{"--output", "x.csv.gz", "--output-compression", "zstd"},
         {"warning: the name \"x.csv.gz\" ends in .gz, but the file is compressed with zstd, as asked."}},
        {{"--output", "x.sql.zst", "--format", "jsonl", "--output-compression", "none"},
         {"warning: the name \"x.sql.zst\" ends in .sql, but the file holds --format jsonl, as asked.",
          "warning: the name \"x.sql.zst\" ends in .zst, but the file is not compressed, as asked."}},
        {{"--name", "{table}.jsonl", "--format", "sql"},
         {"warning: the name \"{table}.jsonl\" ends in .jsonl, but the file holds --format sql, as asked."}},
        {{"--output", "out.txt", "--format", "csv"}, {}},
        {{"--output", "out.data", "--format", "jsonl", "--output-compression", "gzip"}, {}},
        {{"--output", "-", "--format", "xlsx"}, {}},
    };
    for (const auto& [args, warnings] : cases) {
        const Read r = read(args);
        ASSERT_TRUE(r.ok) << args.join(' ').toStdString() << ": " << r.error.toStdString();
        // The warnings are compared as a whole list in order: the type warning comes before the
        // compression warning. Names such as "out.data" or "-" give none.
        EXPECT_EQ(r.warnings, warnings) << args.join(' ').toStdString();
    }
}

namespace {

// One message serves both a .gz and a .zst ending on a Parquet name, whatever codec is asked for.
const char* const kParquetCompressedRefusal =
    "A Parquet file (--format parquet) compresses its pages itself: no .gz or .zst at the end of its name; choose "
    "its codec with --output-compression zstd (the default), snappy, gzip or none.";

}  // namespace

TEST(FormatCommandLine, ParquetPagesTakeTheirOwnCodecZstdUnlessChosen) {
    using P = exporter::ColumnCompression;
    struct Case {
        QStringList args;
        P codec;
        int level;
    };
    // The type comes from --format or the name, in any case. With no level given, the level is 0.
    const std::vector<Case> cases{
        {{"--output", "a.parquet"}, P::Zstd, 0},
        {{"--name", "{table}.PARQUET"}, P::Zstd, 0},
        {{"--format", "parquet", "--output-compression", "zstd:19"}, P::Zstd, 19},
        {{"--format", "Parquet", "--output-compression", "SNAPPY"}, P::Snappy, 0},
        {{"--output", "a.parquet", "--output-compression", "gzip:9"}, P::Gzip, 9},
        {{"--output", "a.parquet", "--output-compression", "none"}, P::None, 0},
    };
    for (const auto& c : cases) {
        const Read r = read(c.args);
        ASSERT_TRUE(r.ok) << c.args.join(' ').toStdString() << ": " << r.error.toStdString();
        EXPECT_EQ(r.format.type, type("parquet")) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.format.columnCompression, c.codec) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.format.columnCompressionLevel, c.level) << c.args.join(' ').toStdString();
        // The whole file is never compressed again.
        EXPECT_EQ(r.format.compression, exporter::Compression::None) << c.args.join(' ').toStdString();
    }
}

TEST(FormatCommandLine, OptionsThatDoNotFitTheTypeAreUsageErrors) {
    // The gzip level runs from 1 to 9 and the zstd level from 1 to 22, and any level must be a
    // number. For "a.xlsx --load-data", the type taken from the name is already known when
    // --load-data is refused.
    const std::vector<std::pair<QStringList, QString>> cases{
        {{"--output-compression", "gzip:10"},
         "The --output-compression level of gzip must be a number from 1 to 9, not \"10\"."},
        {{"--output-compression", "zstd:0"},
         "The --output-compression level of zstd must be a number from 1 to 22, not \"0\"."},
        {{"--output-compression", "zstd:fast"},
         "The --output-compression level of zstd must be a number from 1 to 22, not \"fast\"."},
        {{"--output-compression", "none:3"}, "--output-compression none takes no level."},
        {{"--output-compression", "lz4"}, "Unknown --output-compression value \"lz4\": use gzip, zstd or none."},
        {{"--format", "jsonl", "--binary", "raw"},
         "--binary raw cannot be used with --format jsonl, which holds text only: use hex or base64 (the default "
         "there)."},
        {{"--format", "jsonl", "--load-data"}, "--load-data applies to delimited text only, not to --format jsonl."},
        {{"--output", "a.xlsx", "--load-data"}, "--load-data applies to delimited text only, not to --format xlsx."},
        {{"--format", "sql", "--quote", "all"}, "--quote applies to delimited text, not to --format sql."},
        {{"--format", "jsonl", "--separator", ";"}, "--separator applies to delimited text, not to --format jsonl."},
        {{"--format", "sql", "--no-header"}, "--no-header applies to delimited text, not to --format sql."},
        {{"--format", "sql", "--binary", "hex"},
         "--binary does not apply to --format sql: binary values are written as hex literals."},
        {{"--format", "csv", "--into", "t"}, "--into applies to --format sql only."},
        {{"--format", "sql", "--rows-per-statement", "0"},
         "--rows-per-statement needs a whole number of at least 1, not \"0\"."},
        {{"--output", "a.xlsx.gz"},
         "A workbook (--format xlsx) is compressed already: no --output-compression, and no .gz or .zst at the "
         "end of its name."},
        {{"--format", "xlsx", "--output-compression", "zstd"},
         "A workbook (--format xlsx) is compressed already: no --output-compression, and no .gz or .zst at the "
         "end of its name."},
        {{"--format", "csv", "--output-compression", "snappy"},
         "--output-compression snappy applies to --format parquet only; a whole file is compressed with gzip or "
         "zstd."},
        {{"--output", "a.parquet.zst"}, kParquetCompressedRefusal},
        {{"--output", "a.parquet.gz", "--output-compression", "gzip"}, kParquetCompressedRefusal},
        {{"--format", "parquet", "--output-compression", "lz4"},
         "Unknown --output-compression value \"lz4\": use zstd, snappy, gzip or none."},
        {{"--format", "parquet", "--output-compression", "snappy:2"}, "--output-compression snappy takes no level."},
        {{"--format", "parquet", "--output-compression", "gzip:10"},
         "The --output-compression level of gzip must be a number from 1 to 9, not \"10\"."},
        {{"--format", "parquet", "--binary", "hex"},
         "--binary does not apply to --format parquet: binary values are byte arrays."},
        {{"--output", "a.parquet", "--no-header"}, "--no-header applies to delimited text, not to --format parquet."},
    };
    for (const auto& [args, message] : cases) {
        const Read r = read(args);
        EXPECT_FALSE(r.ok) << args.join(' ').toStdString();
        EXPECT_EQ(r.error, message);
    }
    // The workbook keeps its header line as an option.
    EXPECT_TRUE(read({"--format", "xlsx", "--no-header"}).ok);

    exporter::ExportRequest query;
    query.format.type = type("sql");
    query.items.push_back({exporter::QuerySource{QStringLiteral("SELECT 1")}, QStringLiteral("q.sql")});
    QString error;
    // checkOutputChoices judges the finished request. An sql export of a query needs sqlTable,
    // since there is no table name to use.
    EXPECT_FALSE(cli::checkOutputChoices(query, error));
    EXPECT_EQ(error, QStringLiteral("--format sql of a query needs --into NAME, the table its statements insert into."));
    query.format.sqlTable = QStringLiteral("t");
    // Only the return value is checked after sqlTable is set; `error` still holds the earlier
    // message.
    EXPECT_TRUE(cli::checkOutputChoices(query, error));
}

// Parquet's encodings: the writer's choice unless plain is asked for, and
// only for a Parquet file.
TEST(FormatCommandLine, ParquetEncodingIsAutoUnlessPlainAndOnlyForParquet) {
    using E = exporter::ParquetEncoding;
    struct Case {
        QStringList args;
        E encoding;
    };
    // With no --parquet-encoding, the encoding is Auto. Values are read without regard to case.
    const std::vector<Case> cases{
        {{"--output", "a.parquet"}, E::Auto},
        {{"--format", "parquet", "--parquet-encoding", "plain"}, E::Plain},
        {{"--output", "a.parquet", "--parquet-encoding", "PLAIN"}, E::Plain},
        {{"--name", "{table}.parquet", "--parquet-encoding", "Auto"}, E::Auto},
    };
    for (const Case& c : cases) {
        const Read r = read(c.args);
        ASSERT_TRUE(r.ok) << c.args.join(' ').toStdString() << ": " << r.error.toStdString();
        EXPECT_EQ(r.format.parquetEncoding, c.encoding) << c.args.join(' ').toStdString();
    }
    // The option is refused whenever the type is not Parquet: the default type, a type from
    // --format, or a type from the name.
    const std::vector<std::pair<QStringList, QString>> refused{
        {{"--parquet-encoding", "plain"}, "--parquet-encoding applies to --format parquet only."},
        {{"--format", "jsonl", "--parquet-encoding", "auto"}, "--parquet-encoding applies to --format parquet only."},
        {{"--output", "a.csv", "--parquet-encoding", "plain"}, "--parquet-encoding applies to --format parquet only."},
        {{"--format", "parquet", "--parquet-encoding", "v2"},
         "Unknown --parquet-encoding value \"v2\": use auto or plain."},
    };
    for (const auto& [args, message] : refused) {
        const Read r = read(args);
        EXPECT_FALSE(r.ok) << args.join(' ').toStdString();
        EXPECT_EQ(r.error, message);
    }
}
