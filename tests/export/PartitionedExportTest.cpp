#include "export/ExportFixture.h"
#include "export/ServerTools.h"
#include "export/formats/FileTypes.h"
#include "parquet/ReadBack.h"
#include "support/ChildProcess.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <functional>

using testsupport::readAll;
using testsupport::writeFile;

namespace {

// One table exported as a dataset of folders, and as one plain file to
// compare it with.
struct Dataset {
    testsupport::ScratchDatabase db;
    QTemporaryDir dir;
    testsupport::RecordingObserver observer;

    QString root() const { return dir.filePath(QStringLiteral("set")); }
    exporter::ExportRequest request(const QString& table, const char* format) const {
        exporter::ExportRequest r;
        r.connection = db.login();
        r.format.type = exporter::fileTypeForWord(QLatin1String(format), &r.format);
        r.items.push_back({exporter::TableSource{table}, root()});
        return r;
    }
    exporter::Outcome partitioned(const QString& table, const QStringList& by, const char* format = "parquet",
                                  int writers = 64, int jobs = 1, std::size_t held = std::size_t{32} << 20) {
        exporter::ExportRequest r = request(table, format);
        r.partitioning = {by, writers, held};
        r.spread.jobs = jobs;
        // Small chunks: many of them, read on both connections.
        if (jobs > 1) r.spread.chunkBytes = 4096;
        QDir().mkpath(root());
        return exporter::Export(r, testTargets()).run(observer);
    }
    QString plain(const QString& table, const char* format = "parquet") {
        exporter::ExportRequest r = request(table, format);
        r.items.front().outputPath = dir.filePath(QStringLiteral("plain.") + QLatin1String(format));
        const exporter::Outcome o = exporter::Export(r, testTargets()).run(observer);
        EXPECT_FALSE(o.failed()) << o.fault->description.toStdString();
        return r.items.front().outputPath;
    }
    // Every file and folder under the dataset's folder, hidden ones too, by
    // their paths inside it.
    QStringList entries() const {
        QStringList all;
        QDirIterator it(root(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) all << it.next().mid(root().size() + 1);
        all.sort();
        return all;
    }
};

// What DuckDB answers to `sql`, as JSON text of its rows' values.
QByteArray duckdb(const QString& sql) {
    QProcess reader;
    reader.start(QStandardPaths::findExecutable(QStringLiteral("node")),
                 {QStringLiteral(STAVRIX_PARQUET_READERS "/query.mjs"), sql});
    if (!reader.waitForFinished(90000) || reader.exitCode() != 0)
        ADD_FAILURE() << "query.mjs failed: " << reader.readAllStandardError().toStdString();
    return reader.readAllStandardOutput();
}

#define REQUIRE_DUCKDB()                                                          \
    REQUIRE_SERVER();                                                             \
    if (const std::string why = parquettest::readersMissing(); !why.empty())      \
        GTEST_SKIP() << why

// A table whose partition values are the awkward ones: a slash, "=", "..",
// ".", a percent sign, a space, letters beyond ASCII, characters Hive
// escapes, NULL and the empty text; dates and negative integers.
constexpr const char* kAwkward =
    "CREATE TABLE t (id INT PRIMARY KEY, day DATE, grp VARCHAR(20), n INT, v VARCHAR(20)) "
    "SELECT seq AS id, DATE '2024-06-01' + INTERVAL (seq % 4) DAY AS day, "
    "ELT(1 + seq % 10, 'a/b', 'x=y', '..', '50% off', 'two words', 'Zoë ☃', NULL, '', '#?*:[]^{', '.') AS grp, "
    "CAST(seq AS SIGNED) % 3 - 1 AS n, CONCAT('v', seq) AS v FROM seq_1_to_3000";

}  // namespace

// DuckDB reads the dataset as one table with the same rows and values as
// the plain file (the empty text, like NULL, in Hive's default partition),
// and a query that filters on partition columns gives the same answer.
TEST(PartitionedExport, DuckDbReadsTheSameRowsAsFromAPlainFile) {
    REQUIRE_DUCKDB();
    Dataset d;
    d.db.exec(QString::fromUtf8(kAwkward));
    const exporter::Outcome o = d.partitioned(QStringLiteral("t"), {"day", "grp", "n"});
    ASSERT_FALSE(o.failed()) << o.fault->description.toStdString();
    EXPECT_EQ(o.rows, 3000);
    EXPECT_EQ(o.files.size(), 60);
    const QString plain = d.plain(QStringLiteral("t"));
    const QString set = QStringLiteral("read_parquet('%1/**/*.parquet', hive_partitioning = true)").arg(d.root());
    const QString file = QStringLiteral("read_parquet('%1')").arg(plain);
    const QString rows = QStringLiteral("SELECT id, v, day::VARCHAR, %2, n::VARCHAR FROM %1 ORDER BY id");
    const QByteArray fromSet = duckdb(rows.arg(set, QStringLiteral("grp")));
    EXPECT_EQ(fromSet, duckdb(rows.arg(file, QStringLiteral("NULLIF(grp, '')"))));
    EXPECT_TRUE(fromSet.startsWith(R"([["1","v1","2024-06-02","x=y","0"],["2","v2","2024-06-03","..","1"])"));
    const QString filtered = QStringLiteral("SELECT count(*), sum(id) FROM %1 WHERE day = DATE '2024-06-02' AND "
                                            "grp IN ('a/b', '50% off', '#?*:[]^{') AND n = 0");
    EXPECT_EQ(duckdb(filtered.arg(set)), duckdb(filtered.arg(file)));
    EXPECT_EQ(duckdb(filtered.arg(set)), R"([["50","74150"]])");
}

// Read over two connections in chunks, the dataset holds per partition the
// rows and values of the one read over one connection, parts written at
// once bounded as there: DuckDB's answers are the same.
TEST(PartitionedExport, JobsGiveEachPartitionTheRowsOfOneConnection) {
    REQUIRE_DUCKDB();
    Dataset d;
    d.db.exec(QString::fromUtf8(kAwkward));
    const QString set = QStringLiteral("read_parquet('%1/**/*.parquet', hive_partitioning = true)").arg(d.root());
    const QString perPartition =
        QStringLiteral("SELECT day::VARCHAR, grp, n::VARCHAR, count(*)::VARCHAR, string_agg(id || ':' || v, ',' ORDER BY id) "
                       "FROM %1 GROUP BY ALL ORDER BY ALL");
    ASSERT_FALSE(d.partitioned(QStringLiteral("t"), {"day", "grp", "n"}).failed());
    const QByteArray one = duckdb(perPartition.arg(set));
    QDir(d.root()).removeRecursively();
    d.observer.warnings.clear();
    const exporter::Outcome o = d.partitioned(QStringLiteral("t"), {"day", "grp", "n"}, "parquet", 8, 2);
    ASSERT_FALSE(o.failed()) << o.fault->description.toStdString();
    EXPECT_EQ(o.rows, 3000);
    EXPECT_EQ(d.observer.warnings, QStringList());
    EXPECT_EQ(duckdb(perPartition.arg(set)), one);
    EXPECT_TRUE(one.startsWith(R"([["2024-06-01","#?*:[]^{","-1",")")) << one.left(200).toStdString();
}

// Each value is one folder a reader decodes back to it: what Hive escapes
// as "%" and hex, NULL and the empty text as its default partition, "." and
// ".." harmless after the column's name. The files hold the other columns.
TEST(PartitionedExport, AwkwardValuesBecomeSafeFolderNames) {
    REQUIRE_DUCKDB();
    Dataset d;
    d.db.exec(QString::fromUtf8(kAwkward));
    const exporter::Outcome o = d.partitioned(QStringLiteral("t"), {"GRP"});
    ASSERT_FALSE(o.failed()) << o.fault->description.toStdString();
    QStringList expected = QString::fromUtf8("grp=%23%3F%2A%3A%5B%5D%5E%7B,grp=%23%3F%2A%3A%5B%5D%5E%7B/part-0001.parquet,"
                                             "grp=.,grp=./part-0001.parquet,grp=..,grp=../part-0001.parquet,"
                                             "grp=50%25 off,grp=50%25 off/part-0001.parquet,"
                                             "grp=Zoë ☃,grp=Zoë ☃/part-0001.parquet,"
                                             "grp=__HIVE_DEFAULT_PARTITION__,grp=__HIVE_DEFAULT_PARTITION__/part-0001.parquet,"
                                             "grp=a%2Fb,grp=a%2Fb/part-0001.parquet,"
                                             "grp=two words,grp=two words/part-0001.parquet,"
                                             "grp=x%3Dy,grp=x%3Dy/part-0001.parquet")
                               .split(QLatin1Char(','));
    expected.sort();
    EXPECT_EQ(d.entries(), expected);
    const QString one = d.root() + QStringLiteral("/grp=a%2Fb/part-0001.parquet");
    EXPECT_EQ(duckdb(QStringLiteral("SELECT column_name FROM (DESCRIBE SELECT * FROM read_parquet('%1', "
                                    "hive_partitioning = false))")
                         .arg(one)),
              R"([["id"],["day"],["n"],["v"]])");
    EXPECT_EQ(duckdb(QStringLiteral("SELECT grp, count(*) FROM read_parquet('%1/*/*.parquet', hive_partitioning = "
                                    "true) GROUP BY grp ORDER BY grp NULLS FIRST")
                         .arg(d.root())),
              QString::fromUtf8(R"([[null,"600"],["#?*:[]^{","300"],[".","300"],["..","300"],["50% off","300"],)"
                                R"(["Zoë ☃","300"],["a/b","300"],["two words","300"],["x=y","300"]])")
                  .toUtf8());
}

// With fewer writers than partitions and no room for rows to wait, a
// partition whose writer was finished to make room continues in its next
// part; every row is still there once.
TEST(PartitionedExport, APartitionThatComesBackGoesOnInItsNextPart) {
    REQUIRE_DUCKDB();
    Dataset d;
    // Runs of 100 rows of partitions 0, 1, 2, 0, 1, 2, 0, 1, 2, in key order.
    d.db.exec(QStringLiteral("CREATE TABLE r (id INT PRIMARY KEY, p INT) "
                             "SELECT seq AS id, (seq DIV 100) % 3 AS p FROM seq_0_to_899"));
    const exporter::Outcome o = d.partitioned(QStringLiteral("r"), {"p"}, "csv", 2, 1, 0);
    ASSERT_FALSE(o.failed()) << o.fault->description.toStdString();
    QStringList expected;
    for (const char* p : {"0", "1", "2"}) {
        expected << QStringLiteral("p=%1").arg(QLatin1String(p));
        for (int part = 1; part <= 3; ++part)
            expected << QStringLiteral("p=%1/part-000%2.csv").arg(QLatin1String(p)).arg(part);
    }
    EXPECT_EQ(d.entries(), expected);
    const QByteArray second = readAll(d.root() + QStringLiteral("/p=0/part-0002.csv"));
    EXPECT_TRUE(second.startsWith("id\r\n300\r\n301\r\n")) << second.left(40).toStdString();
    EXPECT_TRUE(second.endsWith("\r\n399\r\n"));
    EXPECT_EQ(duckdb(QStringLiteral("SELECT p, count(*), count(DISTINCT id), min(id), max(id) FROM read_csv('%1/**/*.csv', "
                                    "hive_partitioning = true) GROUP BY p ORDER BY p")
                         .arg(d.root())),
              R"([["0","300","300","0","699"],["1","300","300","100","799"],["2","300","300","200","899"]])");
    Dataset enough;
    enough.db.exec(QStringLiteral("CREATE TABLE r SELECT seq AS id, (seq DIV 100) % 3 AS p FROM seq_0_to_899"));
    ASSERT_FALSE(enough.partitioned(QStringLiteral("r"), {"p"}, "csv", 3).failed());
    EXPECT_EQ(enough.entries(), QString("p=0,p=0/part-0001.csv,p=1,p=1/part-0001.csv,p=2,p=2/part-0001.csv").split(','));
}

// Rows of more partitions than writers, mixed row by row as a key order
// mixes them, wait in memory for a writer rather than each beginning a
// part: with room for all of them one part a partition; with little room
// a few parts, the partitions holding most written first. Either way each
// partition's parts hold its rows once, in key order, with NULLs and
// values of any length as they were.
TEST(PartitionedExport, RowsOfMixedPartitionsWaitForAWriter) {
    REQUIRE_SERVER();
    Dataset d;
    d.db.exec(QStringLiteral("CREATE TABLE m (id INT PRIMARY KEY, p INT, v VARCHAR(300)) "
                             "SELECT seq AS id, IF(seq % 97 = 0, 9, seq % 10) AS p, "
                             "IF(seq % 13 = 0, NULL, REPEAT('v', seq % 300)) AS v FROM seq_0_to_2999"));
    const QString expected = d.plain(QStringLiteral("m"), "csv");
    const auto partitionOf = [](int id) { return id % 97 == 0 ? 9 : id % 10; };
    for (const std::size_t held : {std::size_t{32} << 20, std::size_t{16} << 10}) {
        QDir(d.root()).removeRecursively();
        ASSERT_FALSE(d.partitioned(QStringLiteral("m"), {"p"}, "csv", 3, 1, held).failed());
        const QStringList entries = d.entries();
        const auto parts = entries.filter(QStringLiteral("/part-")).size();
        if (held > (std::size_t{1} << 20))
            EXPECT_EQ(parts, 10) << entries.join(' ').toStdString();
        else
            EXPECT_TRUE(parts > 10 && parts < 150) << parts;
        // Each partition's parts, in their order, are the plain file's rows of it.
        const QList<QByteArray> plain = readAll(expected).split('\n');
        for (int p = 0; p < 10; ++p) {
            QByteArray want;
            for (const QByteArray& line : plain.mid(1)) {
                const QList<QByteArray> fields = line.split(',');
                if (fields.size() == 3 && partitionOf(fields[0].toInt()) == p) want += fields[0] + ',' + fields[2] + '\n';
            }
            QByteArray got;
            const QDir folder(d.root() + QStringLiteral("/p=%1").arg(p));
            for (const QString& name : folder.entryList({"part-*.csv"}, QDir::Files, QDir::Name)) {
                const QByteArray part = readAll(folder.filePath(name));
                got += part.mid(part.indexOf('\n') + 1);
            }
            EXPECT_EQ(got, want) << "p=" << p << " held " << held;
        }
    }
}

// A failure after many partition folders were begun leaves the dataset's
// folder as it was: an earlier file in place, no new folder, no file.
TEST(PartitionedExport, AFailedExportLeavesTheFolderAsItWas) {
    REQUIRE_SERVER();
    Dataset d;
    d.db.exec(QStringLiteral("CREATE FUNCTION refuse(x INT) RETURNS INT DETERMINISTIC BEGIN "
                             "IF x > 2500 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'not that row'; END IF; "
                             "RETURN x; END"));
    d.db.exec(QStringLiteral("CREATE VIEW c AS SELECT refuse(seq) AS id, seq % 7 AS p FROM seq_1_to_2600"));
    QDir().mkpath(d.root() + QStringLiteral("/p=1"));
    writeFile(d.root() + QStringLiteral("/p=1/part-0001.csv"), "old");
    const exporter::Outcome o = d.partitioned(QStringLiteral("c"), {"p"}, "csv", 3);
    ASSERT_TRUE(o.failed());
    EXPECT_EQ(o.fault->description, QStringLiteral("not that row"));
    EXPECT_FALSE(o.replaced);
    EXPECT_TRUE(o.files.isEmpty());
    EXPECT_EQ(d.entries(), QStringList({"p=1", "p=1/part-0001.csv"}));
    EXPECT_EQ(readAll(d.root() + QStringLiteral("/p=1/part-0001.csv")), "old");
}

// A partition column the result does not hold, or one that leaves the files
// no column, is refused before any folder is made.
TEST(PartitionedExport, ColumnsThatCannotPartitionAreRefused) {
    REQUIRE_SERVER();
    struct Case {
        QStringList by;
        const char* description;
    };
    const Case cases[] = {
        {{"id", "nope"}, "The partition column \"nope\" is not among the exported columns."},
        {{"p", "ID"}, "Every exported column is a partition column: the files would hold none."},
    };
    for (const Case& c : cases) {
        Dataset d;
        d.db.exec(QStringLiteral("CREATE TABLE t (id INT, p INT) SELECT 1 AS id, 2 AS p"));
        const exporter::Outcome o = d.partitioned(QStringLiteral("t"), c.by);
        ASSERT_TRUE(o.failed());
        EXPECT_EQ(testsupport::phaseName(o), QStringLiteral("open output")) << c.description;
        EXPECT_EQ(o.fault->description, QLatin1String(c.description));
        EXPECT_EQ(o.fault->kind(), core::ErrorKind::Usage);
        EXPECT_EQ(d.entries(), QStringList());
    }
}

// A second run into the same folder replaces the dataset: the parts the
// first wrote that the second did not (a partition gone, a part beyond
// the new last) go once the new ones are in place, so a reader does not
// see old rows among new ones; files that are not parts stay.
TEST(PartitionedExport, ARunOverAnEarlierDatasetRemovesItsOtherParts) {
    REQUIRE_SERVER();
    Dataset d;
    d.db.exec(QStringLiteral("CREATE TABLE r (id INT PRIMARY KEY, p INT) "
                             "SELECT seq AS id, (seq DIV 100) % 3 AS p FROM seq_0_to_899"));
    // No rows wait for a writer: each partition's runs of rows are parts.
    ASSERT_FALSE(d.partitioned(QStringLiteral("r"), {"p"}, "csv", 2, 1, 0).failed());
    writeFile(d.root() + QStringLiteral("/p=2/notes.txt"), "mine");
    writeFile(d.root() + QStringLiteral("/p=1/part-0009.parquet"), "another type's");
    d.db.exec(QStringLiteral("DELETE FROM r WHERE p = 2"));
    d.observer.warnings.clear();
    const exporter::Outcome o = d.partitioned(QStringLiteral("r"), {"p"}, "csv", 2, 1, 0);
    ASSERT_FALSE(o.failed()) << o.fault->description.toStdString();
    EXPECT_EQ(d.entries(), QString("p=0,p=0/part-0001.csv,p=1,p=1/part-0001.csv,p=1/part-0009.parquet,p=2,"
                                   "p=2/notes.txt")
                               .split(','));
    EXPECT_EQ(d.observer.warnings, QStringList{QStringLiteral("Removed 7 parts of an earlier export from %1.").arg(d.root())});
    EXPECT_EQ(readAll(d.root() + QStringLiteral("/p=1/part-0001.csv")).count('\n'), 301);
}

namespace {

// The tool, with the test server's login and no option file but `extra`.
testsupport::Ran tool(const Dataset& d, const QStringList& args, const QByteArray& extra = {}) {
    const QString pw = d.dir.filePath(QStringLiteral("pw"));
    writeFile(pw, qEnvironmentVariable("STAVRIX_TEST_PASSWORD").toUtf8());
    const QString options = d.dir.filePath(QStringLiteral("my.cnf"));
    writeFile(options, extra);
    return testsupport::run(QStringLiteral(STAVRIX_EXPORT_BIN),
                            QStringList{"--defaults-file", options, "--server", "127.0.0.1", "--port",
                                        QString::number(testsupport::serverPort()), "--user",
                                        qEnvironmentVariable("STAVRIX_TEST_USER"), "--password-file", pw,
                                        "--database", d.db.name()} +
                                args,
                            {}, d.dir.path());
}

}  // namespace

// The tool writes the dataset into --output-dir, also when an option file
// gives --partition-by, and says how many files it wrote there; a column
// only the server can tell is missing ends it with status 1 and no file.
TEST(PartitionedExport, TheToolWritesADatasetOrOneLineAndNothing) {
    REQUIRE_SERVER();
    Dataset d;
    d.db.exec(QStringLiteral("CREATE TABLE r (id INT PRIMARY KEY, p INT) SELECT seq AS id, seq % 2 AS p FROM seq_1_to_6"));
    const QStringList args{"--table", "r", "--format", "jsonl", "--output-dir", d.root()};
    testsupport::Ran ran = tool(d, args + QStringList{"--progress"}, "[stavrix-export]\npartition-by = p\n");
    EXPECT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    EXPECT_TRUE(ran.err.contains(("6 rows (" )) && ran.err.contains((") to 2 files in " + d.root()).toUtf8()))
        << ran.err.toStdString();
    EXPECT_EQ(d.entries(), QString("_SUCCESS,manifest.json,p=0,p=0/part-0001.jsonl,p=1,p=1/part-0001.jsonl").split(','));
    EXPECT_EQ(readAll(d.root() + QStringLiteral("/p=1/part-0001.jsonl")), "{\"id\":1}\n{\"id\":3}\n{\"id\":5}\n");

    QDir(d.root()).removeRecursively();
    ran = tool(d, args + QStringList{"--partition-by", "q"});
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.err, "stavrix-export: The partition column \"q\" is not among the exported columns.\n");
    EXPECT_EQ(d.entries(), QStringList());
}

// A part is named by what it holds, as readers that go by the name want:
// the type, delimited text by its separator, and the compression.
TEST(PartitionedExport, PartsAreNamedByTheirTypeAndCompression) {
    REQUIRE_SERVER();
    const struct {
        const char* format;
        const char* separator;
        exporter::Compression compression;
        const char* part;
    } cases[] = {
        {"csv", ",", exporter::Compression::None, "p=1/part-0001.csv"},
        {"csv", "\t", exporter::Compression::Gzip, "p=1/part-0001.tsv.gz"},
        {"text", "|", exporter::Compression::Zstd, "p=1/part-0001.txt.zst"},
        {"jsonl", ",", exporter::Compression::Gzip, "p=1/part-0001.jsonl.gz"},
        {"parquet", ",", exporter::Compression::None, "p=1/part-0001.parquet"},
    };
    for (const auto& c : cases) {
        Dataset d;
        d.db.exec(QStringLiteral("CREATE TABLE r (id INT, p INT) SELECT 1 AS id, 1 AS p"));
        exporter::ExportRequest r = d.request(QStringLiteral("r"), c.format);
        r.separator = QLatin1String(c.separator);
        r.format.compression = c.compression;
        r.partitioning.columns = QStringList{"p"};
        QDir().mkpath(d.root());
        const exporter::Outcome o = exporter::Export(r, testTargets()).run(d.observer);
        ASSERT_FALSE(o.failed()) << o.fault->description.toStdString();
        EXPECT_EQ(d.entries(), QStringList({"p=1", QLatin1String(c.part)}));
        EXPECT_EQ(o.files, QStringList{d.root() + QLatin1Char('/') + QLatin1String(c.part)});
    }
}

// A cancel while many partitions have parts open and others wait finished
// leaves no part and no partition folder.
TEST(PartitionedExport, ACancelledExportLeavesNoFolder) {
    REQUIRE_SERVER();
    Dataset d;
    d.db.exec(QStringLiteral("CREATE TABLE r (id INT PRIMARY KEY, p INT) SELECT seq AS id, seq % 50 AS p "
                             "FROM seq_1_to_20000"));
    exporter::ExportRequest r = d.request(QStringLiteral("r"), "csv");
    r.partitioning = {{"p"}, 8};
    QDir().mkpath(d.root());
    exporter::Export e(r, testTargets());
    d.observer.onProgress = [&](long long rows) {
        if (rows >= 4096) e.cancel();
    };
    const exporter::Outcome o = e.run(d.observer);
    EXPECT_TRUE(o.cancelled);
    EXPECT_FALSE(o.failed());
    EXPECT_FALSE(o.replaced);
    EXPECT_EQ(d.entries(), QStringList());
}

// The parts written at once share 256 MiB of row groups: with 64 of them
// open a Parquet part's row groups hold 4 MiB, with 8 the writer's own
// 32 MiB.
TEST(PartitionedExport, PartsWrittenAtOnceShareTheRowGroupsMemory) {
    REQUIRE_DUCKDB();
    Dataset d;
    d.db.exec(QStringLiteral("CREATE TABLE w (id INT PRIMARY KEY, p INT, v VARCHAR(120)) SELECT seq AS id, 1 AS p, "
                             "CONCAT(MD5(seq), MD5(seq + 1), MD5(seq + 2)) AS v FROM seq_1_to_60000"));
    const QString groups = QStringLiteral("SELECT count(DISTINCT row_group_id) FROM parquet_metadata('%1')")
                               .arg(d.root() + QStringLiteral("/p=1/part-0001.parquet"));
    ASSERT_FALSE(d.partitioned(QStringLiteral("w"), {"p"}, "parquet", 64).failed());
    EXPECT_EQ(duckdb(groups), R"([["2"]])");
    ASSERT_FALSE(d.partitioned(QStringLiteral("w"), {"p"}, "parquet", 8).failed());
    EXPECT_EQ(duckdb(groups), R"([["1"]])");
}

namespace {

// The dataset's manifest.json, parsed.
QJsonObject manifestOf(const Dataset& d) {
    return QJsonDocument::fromJson(readAll(d.root() + QStringLiteral("/manifest.json"))).object();
}

}  // namespace

// The tool writes a dataset's manifest unasked: every part with its rows,
// bytes, SHA-256 and typed partition values (NULL and the empty text as
// null), each folder's rows as the server counted them, then _SUCCESS.
// --verify finds every way the folders can differ from it, and
// --against-server a row changed in one partition; --no-manifest writes
// none.
TEST(PartitionedExport, ADatasetsManifestAndWhatVerifyFinds) {
    REQUIRE_SERVER();
    Dataset d;
    d.db.exec(QStringLiteral("CREATE TABLE r (id INT PRIMARY KEY, p INT, q VARCHAR(5), v DOUBLE) "
                             "SELECT seq AS id, seq % 2 AS p, ELT(1 + seq % 3, 'x', NULL, '') AS q, seq / 4 AS v "
                             "FROM seq_1_to_12"));
    const QStringList args{"--table", "r", "--format", "csv", "--partition-by", "p,q", "--output-dir", d.root()};
    testsupport::Ran ran = tool(d, args + QStringList{"--jobs", "2"});
    ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    EXPECT_EQ(d.entries(), QString("_SUCCESS,manifest.json,p=0,p=0/q=__HIVE_DEFAULT_PARTITION__,"
                                   "p=0/q=__HIVE_DEFAULT_PARTITION__/part-0001.csv,p=0/q=x,p=0/q=x/part-0001.csv,p=1,"
                                   "p=1/q=__HIVE_DEFAULT_PARTITION__,p=1/q=__HIVE_DEFAULT_PARTITION__/part-0001.csv,"
                                   "p=1/q=x,p=1/q=x/part-0001.csv")
                               .split(','));
    const QJsonObject m = manifestOf(d);
    const QJsonArray files = m.value("files").toArray();
    ASSERT_EQ(files.size(), 4);
    const QJsonObject first = files.at(0).toObject();
    EXPECT_EQ(first.value("path").toString(), QStringLiteral("p=0/q=__HIVE_DEFAULT_PARTITION__/part-0001.csv"));
    EXPECT_EQ(first.value("rows").toInt(), 4);
    EXPECT_EQ(QJsonDocument(first.value("partition").toObject()).toJson(QJsonDocument::Compact), R"({"p":0,"q":null})");
    EXPECT_EQ(QJsonDocument(files.at(3).toObject().value("partition").toObject()).toJson(QJsonDocument::Compact),
              R"({"p":1,"q":"x"})");
    EXPECT_EQ(first.value("sha256").toString().toLatin1(),
              QCryptographicHash::hash(readAll(d.root() + "/" + first.value("path").toString()),
                                       QCryptographicHash::Sha256).toHex());
    const QJsonObject source = m.value("sources").toArray().at(0).toObject();
    EXPECT_EQ(source.value("names").toString(), QStringLiteral("p={p}/q={q}/part-{part}.csv"));
    EXPECT_EQ(source.value("partition_by").toArray(), QJsonArray({"p", "q"}));
    const QJsonArray partitions = source.value("server").toObject().value("partitions").toArray();
    ASSERT_EQ(partitions.size(), 4);
    EXPECT_EQ(partitions.at(0).toObject().value("path").toString(), QStringLiteral("p=0/q=__HIVE_DEFAULT_PARTITION__"));
    EXPECT_EQ(partitions.at(0).toObject().value("rows").toInt(), 4);

    const QStringList verify{"--verify", d.root()};
    ran = tool(d, verify + QStringList{"--against-server"});
    EXPECT_EQ(ran.exitCode, 0);
    EXPECT_EQ(ran.err, QStringLiteral("stavrix-export: 4 files hold what %1/manifest.json lists.\n"
                                      "stavrix-export: The server holds the rows of r as exported.\n")
                           .arg(d.root())
                           .toUtf8());
    const QString part = d.root() + QStringLiteral("/p=1/q=x/part-0001.csv");
    const QByteArray kept = readAll(part);
    const struct {
        const char* what;
        std::function<void()> change;
        QString fault;
    } faults[] = {
        {"a changed byte", [&] { writeFile(part, QByteArray(kept).replace("id", "ID")); },
         QStringLiteral("%1 does not hold what the manifest lists: its SHA-256 differs.").arg(part)},
        {"a missing part", [&] { QFile::remove(part); }, QStringLiteral("%1 is missing.").arg(part)},
        {"a file the manifest does not name", [&] { writeFile(d.root() + "/p=1/q=x/notes.txt", "mine"); },
         QStringLiteral("%1/p=1/q=x/notes.txt is not listed in the manifest.").arg(d.root())},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.what);
        f.change();
        ran = tool(d, verify);
        EXPECT_EQ(ran.exitCode, 1);
        EXPECT_EQ(ran.err, ("stavrix-export: " + f.fault + "\n").toUtf8());
        writeFile(part, kept);
        QFile::remove(d.root() + "/p=1/q=x/notes.txt");
    }
    d.db.exec(QStringLiteral("UPDATE r SET v = 99 WHERE id = 3"));
    d.db.exec(QStringLiteral("INSERT INTO r VALUES (13, 7, 'y', 1)"));
    ran = tool(d, verify + QStringList{"--against-server"});
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.err, "stavrix-export: The rows of r in p=1/q=x on the server are not those exported: a row changed "
                       "since.\nstavrix-export: The rows of r in p=7/q=y on the server are not those exported: 1 rows "
                       "now, 0 then.\n");

    QDir(d.root()).removeRecursively();
    ran = tool(d, args + QStringList{"--no-manifest"});
    ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    EXPECT_FALSE(d.entries().contains(QStringLiteral("manifest.json")));
    EXPECT_FALSE(d.entries().contains(QStringLiteral("_SUCCESS")));
}
