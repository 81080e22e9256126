// Every option of stavrix-export may stand in the [stavrix-export] group of
// an option file; the command line overrides it.
#include "cli/CommandLine.h"
#include "export/formats/FileTypes.h"
#include "platform/Settings.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using cli::FileOption;
using cli::ParsedCommandLine;

namespace {

// Each Parse has its own scratch settings and a files member that the callback returns for any
// option-file choice, so a test edits files and parses again without writing a file.
struct Parse {
    QTemporaryDir dir;
    QSettings store{dir.filePath(QStringLiteral("Stavrix.ini")), QSettings::IniFormat};
    platform::Settings settings{store};
    // Read on every call, so a change between calls holds for the next parse.
    cli::OptionFileSettings files;

    ParsedCommandLine operator()(QStringList args) {
        args.prepend(QStringLiteral("stavrix-export"));
        return cli::parseExportCommandLine(args, settings, [this](const db::OptionFileChoice&) { return files; });
    }
};

// Without a value the option stands bare, as a switch line does in a file; with one, as key=value.
FileOption option(const char* key, const char* value = nullptr) {
    return {QLatin1String(key), value ? std::optional<QString>(QString::fromUtf8(value)) : std::nullopt};
}

}  // namespace

TEST(OptionFileOptions, TheFilesGiveAnyOptionAndTheCommandLineWins) {
    Parse parse;
    // no_header and loose-quote show that underscores stand for dashes and that a known option
    // with loose- is still applied: loose-quote all gives Quoting::All.
    parse.files.options = {option("table", "orders"), option("format", "csv"),  option("null", "NULL"),
                           option("no_header"),       option("loose-quote", "all"), option("separator", ";"),
                           option("read-timeout", "40")};
    // No --table on the command line, so the table orders comes from the file.
    ParsedCommandLine p = parse({"--output", "-"});
    ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::Run) << p.message.toStdString();
    const exporter::ExportRequest& r = p.job.request;
    EXPECT_EQ(std::get<exporter::TableSource>(r.items.front().source).table, QStringLiteral("orders"));
    EXPECT_EQ(r.format.quoting, exporter::Quoting::All);
    EXPECT_EQ(r.format.nullText, QByteArray("NULL"));
    EXPECT_FALSE(r.headerLine);
    EXPECT_EQ(r.separator, QStringLiteral(";"));
    EXPECT_EQ(r.connection.readTimeout, 40);

    // Given on the command line too, the command line's value counts, a
    // repeated one's whole list included.
    p = parse({"--output-dir", ".", "--table", "a", "--table", "b", "--quote", "needed", "--separator", "|"});
    ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::Run) << p.message.toStdString();
    // Two items show the file's single table was replaced by the two on the command line, not
    // added to them.
    EXPECT_EQ(p.job.request.items.size(), 2u);
    EXPECT_EQ(p.job.request.format.quoting, exporter::Quoting::Needed);
    EXPECT_EQ(p.job.request.separator, QStringLiteral("|"));

    // A switch the files set, a later line may clear.
    parse.files.options << option("skip-no-header") << option("lf", "0");
    p = parse({"--output", "-"});
    // skip-no-header clears no_header, so the header is back; lf=0 turns lf off, so crlf is on.
    EXPECT_TRUE(p.job.request.headerLine);
    EXPECT_TRUE(p.job.request.format.crlf);
}

TEST(OptionFileOptions, AParquetFilesEncodingMayStandInAFile) {
    Parse parse;
    parse.files.options = {option("table", "orders"), option("parquet-encoding", "plain")};
    // The .parquet name makes the format Parquet, so the file's encoding applies.
    ParsedCommandLine p = parse({"--output", "orders.parquet"});
    ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::Run) << p.message.toStdString();
    EXPECT_EQ(p.job.request.format.parquetEncoding, exporter::ParquetEncoding::Plain);
    p = parse({"--output", "orders.parquet", "--parquet-encoding", "auto"});
    EXPECT_EQ(p.job.request.format.parquetEncoding, exporter::ParquetEncoding::Auto);
    // In a file, as on the command line, it is for a Parquet file only.
    p = parse({"--output", "orders.csv"});
    EXPECT_EQ(p.outcome, ParsedCommandLine::Outcome::Error);
    EXPECT_EQ(p.message, QStringLiteral("--parquet-encoding applies to --format parquet only.\nRun \"stavrix-export "
                                        "--help\" for the options."));
}

TEST(OptionFileOptions, WhatAFileCannotSayIsAUsageErrorAndPrintDefaultsShowsWhatItSays) {
    Parse parse;
    // Unknown, command-line-only, valueless and ill-valued options; with the files handed over by
    // the callback, the message names no file or line.
    const std::vector<std::pair<FileOption, QString>> refused{
        {option("formt", "csv"), "Unknown option \"formt\" in the [stavrix-export] group of an option file."},
        {option("defaults-file", "/x"), "--defaults-file is given on the command line only, not in an option file."},
        {option("help"), "--help is given on the command line only, not in an option file."},
        {option("format"), "The option file gives \"format\" without a value: write format=VALUE."},
        {option("bom", "maybe"),
         "The option file gives \"bom\" the value \"maybe\": a switch takes 1, 0, ON, OFF, TRUE or FALSE."},
    };
    for (const auto& [o, message] : refused) {
        parse.files.options = {o};
        const ParsedCommandLine p = parse({"--table", "t"});
        EXPECT_EQ(p.outcome, ParsedCommandLine::Outcome::Error);
        EXPECT_EQ(p.message, message);
    }
    // loose- before an unknown one: left alone, as the server's tools do.
    parse.files.options = {option("loose-no-such-thing", "1")};
    EXPECT_EQ(parse({"--table", "t"}).outcome, ParsedCommandLine::Outcome::Run);

    // The login from the files prints as --server and a masked --password, before the group's
    // options in the order given.
    parse.files.login.host = QStringLiteral("db.example");
    parse.files.login.password = QStringLiteral("secret");
    parse.files.options = {option("format", "jsonl"), option("no-header")};
    const ParsedCommandLine printed = parse({"--print-defaults"});
    EXPECT_EQ(printed.outcome, ParsedCommandLine::Outcome::Help);
    EXPECT_EQ(printed.message, QStringLiteral("stavrix-export would have been started with the following arguments:\n"
                                              "--server=db.example --password=***** --format=jsonl --no-header\n"));
}

// Through the files as the database library's reader reads them: "loose-"
// spares an unknown option, the message for one without it names the file
// and line, and no password is printed, whichever group gave it.
TEST(OptionFileOptions, RealFilesSpareLooseOnesNameTheirPlaceAndHideEveryPassword) {
    QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("S.ini")), QSettings::IniFormat);
    platform::Settings settings{store};
    // Each call rewrites my.cnf from scratch and reads it with the real reader via
    // --defaults-file.
    const auto parseWith = [&](const QByteArray& text, const QStringList& more) {
        QFile f(dir.filePath(QStringLiteral("my.cnf")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        QStringList args{"stavrix-export", "--defaults-file=" + f.fileName()};
        return cli::parseExportCommandLine(args + more, settings, cli::readOptionFileSettings);
    };
    // LOOSE_no_such shows the prefix is accepted in upper case and with an underscore.
    ParsedCommandLine p = parseWith("[stavrix-export]\nloose-splitrows=10\nLOOSE_no_such=1\ntable=t\n", {"--output", "-"});
    EXPECT_EQ(p.outcome, ParsedCommandLine::Outcome::Run) << p.message.toStdString();

    p = parseWith("[client]\nuser=u\n\n[stavrix-export]\nformat=csv\nsplitrows=10\n", {"--table", "t"});
    EXPECT_EQ(p.outcome, ParsedCommandLine::Outcome::Error);
    EXPECT_EQ(p.message, QStringLiteral("Unknown option \"splitrows\" in the [stavrix-export] group of %1 at line 6.")
                             .arg(dir.filePath(QStringLiteral("my.cnf"))));

    // Passwords in both groups, yet --password=***** is printed once, and host prints as --server.
    p = parseWith("[client]\npassword=in-client\n[stavrix-export]\npassword=in-own-group\nhost=h\nformat=csv\n",
                  {"--print-defaults"});
    EXPECT_EQ(p.outcome, ParsedCommandLine::Outcome::Help);
    EXPECT_EQ(p.message, QStringLiteral("stavrix-export would have been started with the following arguments:\n"
                                        "--server=h --password=***** --format=csv\n"));
}

// The object store's options may stand in a file, as the MinIO-style
// settings of a saved export do; the command line's address wins, and an
// s3:// name that cannot be an object is refused before the export.
TEST(OptionFileOptions, TheObjectStoresOptionsMayStandInAFile) {
    Parse parse;
    // s3_path_style, a bare switch with underscores, still sets pathStyle.
    parse.files.options = {option("table", "orders"), option("s3-endpoint", "https://minio.internal:9000"),
                           option("s3_path_style"), option("s3-region", "local"), option("s3-ca", "/etc/ca.pem")};
    ParsedCommandLine p = parse({"--output", "s3://lake/orders.csv"});
    ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::Run) << p.message.toStdString();
    EXPECT_EQ(p.job.objectStore.endpoint, QStringLiteral("https://minio.internal:9000"));
    EXPECT_TRUE(p.job.objectStore.pathStyle);
    EXPECT_EQ(p.job.objectStore.region, QStringLiteral("local"));
    EXPECT_EQ(p.job.objectStore.caFile, QStringLiteral("/etc/ca.pem"));
    EXPECT_EQ(p.job.request.items.front().outputPath, QStringLiteral("s3://lake/orders.csv"));

    p = parse({"--output-dir", "s3://lake/shop", "--table", "a", "--table", "b", "--s3-endpoint", "http://127.0.0.1:9"});
    ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::Run) << p.message.toStdString();
    EXPECT_EQ(p.job.objectStore.endpoint, QStringLiteral("http://127.0.0.1:9"));
    ASSERT_EQ(p.job.request.items.size(), 2u);
    EXPECT_EQ(p.job.request.items[0].outputPath, QStringLiteral("s3://lake/shop/a.txt"));
    EXPECT_EQ(p.job.request.items[1].outputPath, QStringLiteral("s3://lake/shop/b.txt"));
    EXPECT_EQ(p.job.outputFolder, QStringLiteral("s3://lake/shop"));

    // A bucket with no object name, and an object with no bucket, are refused before any export,
    // with a message that begins with the address.
    for (const char* output : {"s3://lake/", "s3:///orders.csv"}) {
        SCOPED_TRACE(output);
        p = parse({"--output", QString::fromUtf8(output)});
        EXPECT_EQ(p.outcome, ParsedCommandLine::Outcome::Error);
        EXPECT_TRUE(p.message.startsWith(QStringLiteral("The object storage address \"%1\" names no ")
                                             .arg(QString::fromUtf8(output))))
            << p.message.toStdString();
    }
    // An empty value after = counts as no value; only the message is checked.
    p = parse({"--output", "s3://lake/o.csv", "--s3-region="});
    EXPECT_EQ(p.message, QStringLiteral("--s3-region needs a value."));
}
