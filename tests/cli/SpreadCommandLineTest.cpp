/*
 * Checks how the export command line reads the options that spread an export over several
 * connections, split parts, shards and partition folders. Each case goes through parse, which
 * gives the parser empty settings and an option-file reader that adds nothing, so only the
 * arguments decide the outcome. A refused value must give an Error outcome with a fixed first line
 * naming the option. An accepted value is read back from the spread and partitioning fields of the
 * job's request.
 */
#include "cli/CommandLine.h"
#include "cli/SpreadCommandLine.h"
#include "platform/Settings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using cli::ParsedCommandLine;

namespace {

// The temporary folder, the INI store and the settings are all destroyed when parse returns, so
// each case starts from settings that hold nothing.
ParsedCommandLine parse(QStringList args) {
    QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("Stavrix.ini")), QSettings::IniFormat);
    platform::Settings settings(store);
    // A program name goes in front, as on a real command line, so the cases need to list only
    // options.
    args.prepend(QStringLiteral("stavrix-export"));
    // The option-file reader is replaced by one that returns empty OptionFileSettings, so no file
    // on disk can add options to a case.
    return cli::parseExportCommandLine(args, settings,
                                       [](const db::OptionFileChoice&) { return cli::OptionFileSettings(); });
}

}  // namespace

TEST(SpreadCommandLine, BadValuesAreOneLineNamingTheOption) {
    // The cases cover several rules. --jobs must be a whole number from 1 to 64, so 0, -2, two and
    // 65 fail. Split sizes must be positive whole counts with an optional unit, so 1e3, 1X and 0K
    // fail. --shard K/N needs 1 <= K <= N, so 0/3 and 4/3 fail. Split and shard output cannot go
    // to standard output. The {part} and {shard} placeholders need their own options.
    const struct {
        QStringList args;
        const char* start;
    } cases[] = {
        {{"--jobs", "0"}, "Invalid --jobs \"0\""},
        {{"--jobs", "-2"}, "Invalid --jobs \"-2\""},
        {{"--jobs", "two"}, "Invalid --jobs \"two\""},
        {{"--jobs", "65"}, "Invalid --jobs \"65\""},
        {{"--split-rows", "0"}, "Invalid --split-rows \"0\""},
        {{"--split-rows", "1e3"}, "Invalid --split-rows \"1e3\""},
        {{"--split-bytes", "1X"}, "Invalid --split-bytes \"1X\""},
        {{"--split-bytes", "0K"}, "Invalid --split-bytes \"0K\""},
        {{"--shard", "4/3"}, "Invalid --shard \"4/3\""},
        {{"--shard", "0/3"}, "Invalid --shard \"0/3\""},
        {{"--shard", "1/"}, "Invalid --shard \"1/\""},
        {{"--shard", "a/b"}, "Invalid --shard \"a/b\""},
        {{"--split-rows", "10", "--output", "-"}, "--split-rows writes files of their own, not standard output"},
        {{"--shard", "1/2", "--output", "/dev/stdout"}, "--shard writes files of their own, not standard output"},
        {{"--output", "t.{part}.csv"}, "{part} in a file name needs --split-rows or --split-bytes."},
        {{"--output", "t.{shard}.csv"}, "{shard} in a file name needs --shard K/N."},
    };
    for (const auto& c : cases) {
        // Every case starts with --table t, so the only fault in it is the option under test.
        QStringList args{"--table", "t"};
        args << c.args;
        const ParsedCommandLine p = parse(args);
        EXPECT_EQ(p.outcome, ParsedCommandLine::Outcome::Error) << args.join(' ').toStdString();
        EXPECT_TRUE(p.message.startsWith(QLatin1String(c.start))) << p.message.toStdString();
        // Only the start of the message is compared, but the whole message must have no line
        // break, so any advice after the quoted value also stays on one line.
        EXPECT_FALSE(p.message.contains(QLatin1Char('\n'))) << p.message.toStdString();
    }
    // --shard splits by a table's key, so --query is refused with it even though the output is a
    // file.
    const ParsedCommandLine query = parse({"--query", "SELECT 1", "--shard", "1/2", "--output", "q.txt"});
    EXPECT_EQ(query.message, QStringLiteral("--shard splits a table by its key: it does not go with --query."));
}

TEST(SpreadCommandLine, GoodValuesAreRead) {
    const ParsedCommandLine p =
        parse({"--table", "t", "--jobs", "8", "--split-bytes", "64M", "--shard", "3/16", "--output", "t.csv"});
    // ASSERT stops here on a refusal, because the spread fields of a failed parse would mean
    // nothing.
    ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::Run) << p.message.toStdString();
    const exporter::Spread& s = p.job.request.spread;
    EXPECT_EQ(s.jobs, 8);
    // Units are binary: 64M is 64 << 20 = 67,108,864 bytes, 1g is 1 << 30, and a bare 700 is 700
    // bytes.
    EXPECT_EQ(s.splitBytes, 64LL << 20);
    // splitRows stays 0 when only --split-bytes is given.
    EXPECT_EQ(s.splitRows, 0);
    EXPECT_EQ(s.shard, 3);
    EXPECT_EQ(s.shards, 16);
    EXPECT_EQ(cli::sizeInBytes(QStringLiteral("1g")), 1LL << 30);
    EXPECT_EQ(cli::sizeInBytes(QStringLiteral("700")), 700);
    // Past what a count of bytes holds: refused, not wrapped into "no limit".
    EXPECT_EQ(cli::sizeInBytes(QStringLiteral("8589934591G")), 8589934591LL << 30);
    // 8589934591 is 2^33 - 1, and shifting it by 30 gives 2^63 - 2^30, which still fits a signed
    // 64-bit count. One more reaches 2^63 and overflows, so sizeInBytes returns -1.
    EXPECT_EQ(cli::sizeInBytes(QStringLiteral("8589934592G")), -1);
    EXPECT_EQ(parse({"--table", "t", "--split-bytes", "99999999999G"}).message,
              QStringLiteral("Invalid --split-bytes \"99999999999G\": give a size below 8 EiB (8589934591G at most)."));
    // Without --jobs, a single connection is used.
    EXPECT_EQ(parse({"--table", "t"}).job.request.spread.jobs, 1);
}

// What a dataset of folders cannot be made with is refused in one line
// naming the option; good names are read, the item then names the folder.
TEST(SpreadCommandLine, PartitionByGoesWithOneTableIntoAFolder) {
    // Partitioning needs exactly one table, a folder given with --output-dir, and a Parquet, text,
    // CSV or JSON Lines format. It is refused with splits, shards and incremental runs. Partition
    // names compare without regard to case, so a,A counts as a duplicate.
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--partition-by", "a,,b", "--output-dir", "d"},
         "Invalid --partition-by \"a,,b\": give column names, each once, separated by commas (year,month)."},
        {{"--partition-by", "a,A", "--output-dir", "d"},
         "Invalid --partition-by \"a,A\": give column names, each once, separated by commas (year,month)."},
        {{"--partition-by", "a", "--output-dir", "d", "--format", "xlsx"},
         "--partition-by writes Parquet, text, CSV or JSON Lines files, not --format xlsx."},
        {{"--partition-by", "a", "--output-dir", "d", "--format", "sql", "--into", "x"},
         "--partition-by writes Parquet, text, CSV or JSON Lines files, not --format sql."},
        {{"--partition-by", "a", "--output-dir", "d", "--split-rows", "10"},
         "--partition-by does not go with --split-rows: each partition's files are its own parts."},
        {{"--partition-by", "a", "--output-dir", "d", "--shard", "1/2"},
         "--partition-by does not go with --shard: a shard's rows would be a part of each partition."},
        {{"--partition-by", "a", "--output-dir", "d", "--jobs", "0"},
         "Invalid --jobs \"0\": give the number of connections, from 1 to 64."},
        {{"--partition-by", "a", "--output-dir", "d", "--incremental", "ts"},
         "--partition-by does not go with --incremental: each run would add files to the same folders."},
        {{"--partition-by", "a", "--output-dir", "d", "--manifest", "--no-manifest"},
         "--manifest and --no-manifest ask for opposites; give one."},
        {{"--partition-by", "a", "--output", "t.csv"},
         "--partition-by does not go with --output: it writes a folder: give it with --output-dir."},
        {{"--partition-by", "a"},
         "--partition-by writes one table's folder: give one --table and the folder with --output-dir."},
        {{"--partition-by", "a", "--output-dir", "d", "--table", "u"},
         "--partition-by writes one table's folder: give one --table and the folder with --output-dir."},
        {{"--partition-by", "a", "--output-dir", "d", "--column", "b"},
         "The partition column \"a\" is not among the exported columns: add --column a."},
    };
    for (const auto& c : cases) {
        QStringList args{"--table", "t"};
        args << c.args;
        const ParsedCommandLine p = parse(args);
        EXPECT_EQ(p.outcome, ParsedCommandLine::Outcome::Error) << args.join(' ').toStdString();
        // section keeps only the text before the first line break, so anything printed after it is
        // not compared.
        EXPECT_EQ(p.message.section(QLatin1Char('\n'), 0, 0), QLatin1String(c.message));
    }
    const ParsedCommandLine good =
        parse({"--table", "t", "--partition-by", " day , grp", "--output-dir", "s3://lake/t/", "--column", "GRP",
               "--column", "day", "--column", "v", "--jobs", "4"});
    ASSERT_EQ(good.outcome, ParsedCommandLine::Outcome::Run) << good.message.toStdString();
    EXPECT_EQ(good.job.request.spread.jobs, 4);
    // A partitioned export writes a manifest when neither --manifest nor --no-manifest is given.
    EXPECT_TRUE(good.job.request.manifest.write);
    EXPECT_EQ(good.job.request.partitioning.columns, QStringList({"day", "grp"}));
    // Here 64 open writers are set without any option asking for them.
    EXPECT_EQ(good.job.request.partitioning.openWriters, 64);
    // The item's output path is the folder exactly as given, trailing slash included.
    EXPECT_EQ(good.job.request.items.front().outputPath, QStringLiteral("s3://lake/t/"));
    EXPECT_FALSE(parse({"--table", "t", "--output", "t.csv"}).job.request.partitioning.active());
}
