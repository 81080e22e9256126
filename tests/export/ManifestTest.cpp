// The manifest an export writes beside its files, the marker after it, and
// --verify reading both back: against the real server, through the tool.
#include "export/ExportFixture.h"
#include "export/ServerTools.h"
#include "support/ChildProcess.h"
#include "support/MemoryTarget.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::readAll;
using testsupport::writeFile;

namespace {

// The tool against a scratch database holding ev (2,500 rows) and small
// (2 rows), writing into a temporary folder.
struct ManifestTool {
    testsupport::ScratchDatabase db;
    QTemporaryDir dir;
    QString pw = dir.filePath(QStringLiteral("pw"));

    ManifestTool() {
        writeFile(pw, qEnvironmentVariable("STAVRIX_TEST_PASSWORD").toUtf8());
        db.exec(QStringLiteral("CREATE TABLE ev (id INT PRIMARY KEY, v VARCHAR(20) NOT NULL)"));
        db.exec(QStringLiteral("INSERT INTO ev SELECT seq, CONCAT('v', seq) FROM seq_1_to_2500"));
        db.exec(QStringLiteral("CREATE TABLE small (n DECIMAL(6,2), d DATETIME(3))"));
        db.exec(QStringLiteral("INSERT INTO small VALUES (1.50, '2024-06-01 10:00:00.125'), (NULL, NULL)"));
    }
    QStringList login() const {
        return {"--server", "127.0.0.1", "--port", QString::number(testsupport::serverPort()), "--user",
                qEnvironmentVariable("STAVRIX_TEST_USER"), "--password-file", pw, "--database", db.name()};
    }
    testsupport::Ran tool(const QStringList& args) const {
        return testsupport::run(QStringLiteral(STAVRIX_EXPORT_BIN), args, {}, dir.path());
    }
    // An export of big (20,000 rows) into `folder`, with its manifest.
    exporter::ExportRequest bigTable(const QString& folder) {
        db.exec(QStringLiteral("CREATE TABLE big AS SELECT seq AS id FROM seq_1_to_20000"));
        exporter::ExportRequest request;
        request.connection = db.login();
        request.items.push_back({exporter::TableSource{QStringLiteral("big")}, folder + QStringLiteral("/big.txt")});
        request.manifest.write = true;
        return request;
    }
    // A folder of its own for one export.
    QString folder(const QString& name) const {
        QDir(dir.path()).mkpath(name);
        return dir.filePath(name);
    }
};

QJsonObject manifestIn(const QString& folder) {
    return QJsonDocument::fromJson(readAll(folder + QStringLiteral("/manifest.json"))).object();
}

QByteArray sha256Of(const QString& path) {
    return QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256).toHex();
}

struct Listed {
    QString path;
    long long rows;
};

}  // namespace

// Every file of an export is listed with its rows, its size on disk and
// the SHA-256 of its bytes as they lie there: parts of a split read over
// two connections and compressed, a Parquet file read in chunks, workbooks
// a library writes by name, a shard with its key range.
TEST(Manifest, ListsEveryFileWithItsRowsBytesAndHash) {
    REQUIRE_SERVER();
    ManifestTool t;
    struct Case {
        QString folder;
        QStringList options;
        std::vector<Listed> files;
        QString names;  // of the first source
    };
    const QString a = t.folder("a"), b = t.folder("b"), c = t.folder("c"), d = t.folder("d");
    const std::vector<Case> cases{
        {a, {"--table", "ev", "--output", a + "/ev.csv.gz", "--split-rows", "1000", "--jobs", "2"},
         {{"ev.0001.csv.gz", 1000}, {"ev.0002.csv.gz", 1000}, {"ev.0003.csv.gz", 500}},
         "ev.{part}.csv.gz"},
        {b, {"--table", "ev", "--output", b + "/ev.parquet", "--jobs", "2"}, {{"ev.parquet", 2500}}, "ev.parquet"},
        {c, {"--table", "ev", "--table", "small", "--output-dir", c, "--format", "xlsx"},
         {{"ev.xlsx", 2500}, {"small.xlsx", 2}},
         "ev.xlsx"},
        {d, {"--table", "ev", "--output", d + "/ev.txt", "--shard", "1/2"}, {{"ev.1-of-2.txt", 1250}}, "ev.1-of-2.txt"},
    };
    for (const Case& k : cases) {
        const QString& folder = k.folder;
        const auto ran = t.tool(t.login() + k.options + QStringList{"--manifest"});
        ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
        const QJsonObject m = manifestIn(folder);
        const QJsonArray files = m.value("files").toArray();
        ASSERT_EQ(files.size(), qsizetype(k.files.size())) << folder.toStdString();
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QJsonObject f = files[i].toObject();
            const QString path = folder + QLatin1Char('/') + k.files[std::size_t(i)].path;
            EXPECT_EQ(f.value("path").toString(), k.files[std::size_t(i)].path);
            EXPECT_EQ(f.value("rows").toInteger(), k.files[std::size_t(i)].rows) << path.toStdString();
            EXPECT_EQ(f.value("bytes").toInteger(), QFileInfo(path).size()) << path.toStdString();
            EXPECT_EQ(f.value("sha256").toString().toLatin1(), sha256Of(path)) << path.toStdString();
        }
        EXPECT_EQ(m.value("sources").toArray().first().toObject().value("names").toString(), k.names);
        EXPECT_EQ(readAll(folder + QStringLiteral("/_SUCCESS")), QByteArray());
        EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/_SUCCESS")).isFile());
    }
    // A shard's files carry its range; a whole table's none.
    const QJsonObject range = manifestIn(d).value("files").toArray().first().toObject().value("range").toObject();
    EXPECT_EQ(range.value("key").toArray(), QJsonArray{"id"});
    EXPECT_TRUE(range.value("after").isNull());
    EXPECT_EQ(range.value("up_to").toArray(), QJsonArray{"1250"});
    EXPECT_TRUE(manifestIn(b).value("files").toArray().first().toObject().value("range").isNull());
}

// What the manifest says of the run besides its files: the tool, the
// command without its password, the times in UTC, no snapshot where the
// server keeps no binary log, each column's types on the server and in
// the file.
TEST(Manifest, NamesTheRunAndTheColumnsButNoPassword) {
    REQUIRE_SERVER();
    ManifestTool t;
    const QString out = t.folder("p") + QStringLiteral("/small.parquet");
    QStringList login = t.login();
    login.replace(login.indexOf("--password-file") + 1, "--password=" + qEnvironmentVariable("STAVRIX_TEST_PASSWORD"));
    login.removeAll("--password-file");
    const auto ran = t.tool(login + QStringList{"--table", "small", "--output", out, "--manifest"});
    ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    const QByteArray text = readAll(QFileInfo(out).path() + QStringLiteral("/manifest.json"));
    EXPECT_FALSE(text.contains(qEnvironmentVariable("STAVRIX_TEST_PASSWORD").toUtf8()));
    const QJsonObject m = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(m.value("format").toInt(), 1);
    EXPECT_TRUE(m.value("tool").toString().startsWith("stavrix-export "));
    EXPECT_EQ(m.value("command").toString(),
              QStringLiteral("stavrix-export --server 127.0.0.1 --port %1 --user %2 --database %3 --table small "
                             "--output %4 --manifest")
                  .arg(testsupport::serverPort())
                  .arg(qEnvironmentVariable("STAVRIX_TEST_USER"), t.db.name(), out));
    const QRegularExpression utc(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
    EXPECT_TRUE(utc.match(m.value("started").toString()).hasMatch()) << m.value("started").toString().toStdString();
    EXPECT_TRUE(utc.match(m.value("finished").toString()).hasMatch());
    EXPECT_LE(m.value("started").toString(), m.value("finished").toString());
    EXPECT_TRUE(m.value("snapshot").isNull());
    const QJsonArray columns = m.value("sources").toArray().first().toObject().value("columns").toArray();
    EXPECT_EQ(columns, (QJsonArray{
                           QJsonObject{{"name", "n"}, {"server_type", "DECIMAL(6,2)"}, {"file_type", "INT32 DECIMAL"}},
                           QJsonObject{{"name", "d"}, {"server_type", "DATETIME(3)"}, {"file_type", "INT64 TIMESTAMP"}},
                       }));
}

namespace {

// The program's own destinations, but one path's commit fails.
struct FailingCommit : exporter::TargetOpener {
    QString failing;
    mutable MemoryStore store;
    std::unique_ptr<exporter::OutputTarget> open(const QString& path, std::stop_token stop) const override {
        if (path.endsWith(failing)) return std::make_unique<MemoryTarget>(store, path, MemoryFaults{-1, false, true});
        return testTargets()->open(path, std::move(stop));
    }
};

}  // namespace

// A failed export writes no manifest and no marker. One that fails before
// replacing a file leaves an earlier export whole, its marker too; one
// that fails while the files are replaced has removed the earlier marker
// first, and puts back the old files and the old manifest.
TEST(Manifest, AFailedExportLeavesNoMarkerOverFilesItDidNotWrite) {
    REQUIRE_SERVER();
    ManifestTool t;
    const QString fresh = t.folder("fresh"), old = t.folder("old");
    t.db.exec(QStringLiteral("CREATE FUNCTION refuse(x INT) RETURNS INT DETERMINISTIC BEGIN "
                             "IF x > 2000 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'not that row'; END IF; "
                             "RETURN x; END"));
    t.db.exec(QStringLiteral("CREATE VIEW bad AS SELECT refuse(seq) AS id FROM seq_1_to_2500"));
    const QStringList split{"--split-rows", "1000", "--manifest"};
    auto ran = t.tool(t.login() + QStringList{"--table", "bad", "--output", fresh + "/bad.csv"} + split);
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(testsupport::strayFiles(fresh, {}), QStringList());

    ASSERT_EQ(t.tool(t.login() + QStringList{"--table", "ev", "--output", old + "/ev.csv"} + split).exitCode, 0);
    const QByteArray oldManifest = readAll(old + QStringLiteral("/manifest.json"));
    ran = t.tool(t.login() + QStringList{"--table", "bad", "--output", old + "/ev.csv"} + split);
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(t.tool({"--verify", old}).exitCode, 0);

    exporter::ExportRequest request;
    request.connection = t.db.login();
    request.items.push_back({exporter::TableSource{QStringLiteral("ev")}, old + QStringLiteral("/ev.csv")});
    request.spread.splitRows = 1000;
    request.manifest.write = true;
    auto opener = std::make_shared<FailingCommit>();
    opener->failing = QStringLiteral("/ev.0003.csv");
    testsupport::RecordingObserver observer;
    const exporter::Outcome outcome = exporter::Export(request, opener).run(observer);
    ASSERT_TRUE(outcome.fault.has_value());
    EXPECT_EQ(testsupport::phaseName(outcome), QStringLiteral("replace"));
    EXPECT_EQ(testsupport::strayFiles(old, {"ev.0001.csv", "ev.0002.csv", "ev.0003.csv", "manifest.json"}),
              QStringList());
    EXPECT_EQ(readAll(old + QStringLiteral("/manifest.json")), oldManifest);
    EXPECT_EQ(t.tool({"--verify", old}).err,
              QStringLiteral("stavrix-export: %1/_SUCCESS is missing: the export that wrote the manifest may not "
                             "have ended.\n")
                  .arg(old)
                  .toUtf8());
}

// --verify passes a whole export and names each fault on a line of its
// own: a file cut short, a byte changed, a file gone, a file of the
// export's names it does not list, the marker gone; exit status 1.
TEST(Manifest, VerifyNamesEachFaultOnItsOwnLine) {
    REQUIRE_SERVER();
    ManifestTool t;
    const QString good = t.folder("good");
    ASSERT_EQ(t.tool(t.login() + QStringList{"--table", "ev", "--output", good + "/ev.csv", "--split-rows", "1000",
                                             "--manifest"})
                  .exitCode,
              0);
    writeFile(good + QStringLiteral("/notes.txt"), "not of the export's names");
    auto ran = t.tool({"--verify", good});
    EXPECT_EQ(ran.exitCode, 0);
    EXPECT_EQ(ran.err, QStringLiteral("stavrix-export: 3 files hold what %1/manifest.json lists.\n").arg(good).toUtf8());

    const QString bad = t.folder("bad");
    for (const QString& name : QDir(good).entryList(QDir::Files)) QFile::copy(good + '/' + name, bad + '/' + name);
    const qint64 size1 = QFileInfo(bad + "/ev.0001.csv").size();
    QFile::resize(bad + "/ev.0001.csv", size1 - 7);
    QByteArray second = readAll(bad + "/ev.0002.csv");
    second[100] = second[100] == 'x' ? 'y' : 'x';
    writeFile(bad + "/ev.0002.csv", second);
    QFile::rename(bad + "/ev.0003.csv", bad + "/ev.0004.csv");
    QFile::remove(bad + "/_SUCCESS");
    ran = t.tool({"--verify", bad + "/manifest.json"});
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(QString::fromUtf8(ran.err),
              QStringLiteral("stavrix-export: %1/ev.0001.csv holds %2 bytes; the manifest says %3, and 999 rows, not "
                             "1000.\n"
                             "stavrix-export: %1/ev.0002.csv does not hold what the manifest lists: its SHA-256 "
                             "differs.\n"
                             "stavrix-export: %1/ev.0003.csv is missing.\n"
                             "stavrix-export: %1/ev.0004.csv is not listed in the manifest.\n"
                             "stavrix-export: %1/_SUCCESS is missing: the export that wrote the manifest may not "
                             "have ended.\n")
                  .arg(bad)
                  .arg(size1 - 7)
                  .arg(size1));
}

// Rows are counted back where the bytes tell them: CSV records whose
// quoted values hold line breaks, and a Parquet file's footer. A manifest
// that lists other counts than its files hold is caught.
TEST(Manifest, VerifyCountsTheRowsOfQuotedTextAndParquet) {
    REQUIRE_SERVER();
    ManifestTool t;
    t.db.exec(QStringLiteral("CREATE TABLE notes (id INT, t TEXT)"));
    t.db.exec(QStringLiteral("INSERT INTO notes VALUES (1, 'one\r\nline \"two\"'), (2, '\n'), (3, 'x')"));
    const std::vector<std::pair<QString, QString>> cases{{"csv", "notes.csv"}, {"parquet", "notes.parquet"}};
    for (const auto& [format, name] : cases) {
        const QString folder = t.folder(format);
        ASSERT_EQ(t.tool(t.login() + QStringList{"--table", "notes", "--format", format, "--output",
                                                 folder + '/' + name, "--manifest"})
                      .exitCode,
                  0);
        EXPECT_EQ(t.tool({"--verify", folder}).exitCode, 0) << format.toStdString();
        QByteArray text = readAll(folder + "/manifest.json");
        ASSERT_TRUE(text.contains("\"rows\": 3,"));
        writeFile(folder + "/manifest.json", text.replace("\"rows\": 3,", "\"rows\": 4,"));
        const auto ran = t.tool({"--verify", folder});
        EXPECT_EQ(ran.exitCode, 1);
        EXPECT_EQ(QString::fromUtf8(ran.err),
                  QStringLiteral("stavrix-export: %1/%2 holds 3 rows; the manifest says 4.\n").arg(folder, name));
    }
}

// --against-server asks the server again for each table's rows, as the
// export counted and summed them: a row changed or gone in the shard's
// range is found, one outside it is none of its business, and a statement
// the export would not write is not run.
TEST(Manifest, AgainstTheServerFindsARowChangedSince) {
    REQUIRE_SERVER();
    ManifestTool t;
    const QString folder = t.folder("s");
    ASSERT_EQ(t.tool(t.login() + QStringList{"--table", "ev", "--shard", "1/2", "--output", folder + "/ev.csv",
                                             "--manifest"})
                  .exitCode,
              0);
    const QStringList verify = QStringList{"--verify", folder, "--against-server"} + t.login();
    const QString whole = QStringLiteral("stavrix-export: 1 file holds what %1/manifest.json lists.\n"
                                         "stavrix-export: The server holds the rows of ev as exported.\n")
                              .arg(folder);
    const QString changed = QStringLiteral("stavrix-export: The rows of ev on the server are not those exported: ");
    const std::vector<std::pair<QString, QString>> cases{
        {QString(), whole},
        {"UPDATE ev SET v = 'other' WHERE id = 2000", whole},
        {"UPDATE ev SET v = 'other' WHERE id = 1000", changed + "a row changed since.\n"},
        {"UPDATE ev SET v = 'v1000' WHERE id = 1000", whole},
        {"DELETE FROM ev WHERE id = 7", changed + "1249 rows now, 1250 then.\n"},
    };
    for (const auto& [statement, lines] : cases) {
        if (!statement.isEmpty()) t.db.exec(statement);
        const auto ran = t.tool(verify);
        EXPECT_EQ(QString::fromUtf8(ran.err), lines) << statement.toStdString();
        EXPECT_EQ(ran.exitCode, lines == whole ? 0 : 1) << statement.toStdString();
    }
    QByteArray text = readAll(folder + "/manifest.json");
    const qsizetype at = text.indexOf("\"statement\": \"") + 14;
    writeFile(folder + "/manifest.json", text.insert(at, "DROP TABLE ev; "));
    const auto ran = t.tool(verify);
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(QString::fromUtf8(ran.err),
              QStringLiteral("stavrix-export: The manifest's statement for ev is none the export writes; it was not "
                             "run.\n"));
    EXPECT_EQ(testsupport::client(t.db, "SELECT COUNT(*) FROM ev").out, "2499\n");
}

// The server's figures are read in the export's snapshot: a row committed
// while the rows stream is neither in the file nor in the figure.
TEST(Manifest, TheServersFiguresAreOfTheExportsSnapshot) {
    REQUIRE_SERVER();
    ManifestTool t;
    const QString folder = t.folder("snap");
    const exporter::ExportRequest request = t.bigTable(folder);
    testsupport::RecordingObserver observer;
    bool inserted = false;
    observer.onProgress = [&](long long rows) {
        if (rows < 1024 || inserted) return;
        db::Connection c;
        c.open(t.db.login());
        c.Execute(QStringLiteral("INSERT INTO big VALUES (20001)"));
        inserted = true;
    };
    const exporter::Outcome outcome = exporter::Export(request, testTargets()).run(observer);
    ASSERT_TRUE(inserted);
    ASSERT_FALSE(outcome.failed());
    EXPECT_EQ(outcome.rows, 20000);
    const QJsonObject source = manifestIn(folder).value("sources").toArray().first().toObject();
    EXPECT_EQ(source.value("server").toObject().value("rows").toInteger(), 20000);
}

// The manifest says how rows are counted back only where the bytes alone
// tell them: not through a compressor, nor in text whose values hold
// what no quotes mark; the header line is no row.
TEST(Manifest, SaysHowRowsCountOnlyWhereTheBytesTellThem) {
    REQUIRE_SERVER();
    ManifestTool t;
    t.db.exec(QStringLiteral("CREATE TABLE odd (t VARCHAR(10))"));
    t.db.exec(QStringLiteral("INSERT INTO odd VALUES ('a,b')"));
    struct Case {
        QString table, name;
        QJsonValue rowsBy;
        int headerLines;
    };
    const std::vector<Case> cases{
        {"small", "small.txt", "lines", 1},        {"odd", "odd.txt", QJsonValue::Null, 1},
        {"odd", "odd.csv", "quoted lines", 1},     {"small", "small.csv.gz", QJsonValue::Null, 1},
        {"small", "small.jsonl", "lines", 0},      {"small", "small.parquet", "parquet footer", 0},
        {"small", "small.sql", QJsonValue::Null, 0},
    };
    for (const Case& k : cases) {
        const QString folder = t.folder(k.name);
        const auto ran = t.tool(t.login() + QStringList{"--table", k.table, "--output", folder + '/' + k.name,
                                                        "--manifest"});
        ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
        const QJsonObject m = manifestIn(folder);
        EXPECT_EQ(m.value("rows_by"), k.rowsBy) << k.name.toStdString();
        EXPECT_EQ(m.value("header_lines").toInt(), k.headerLines) << k.name.toStdString();
        EXPECT_EQ(t.tool({"--verify", folder}).exitCode, 0) << k.name.toStdString();
    }
}

// A Parquet file cut short has no footer to count by: said, not guessed.
TEST(Manifest, VerifySaysACutParquetFileHasNoRowsToCount) {
    REQUIRE_SERVER();
    ManifestTool t;
    const QString folder = t.folder("cut");
    ASSERT_EQ(
        t.tool(t.login() + QStringList{"--table", "small", "--output", folder + "/small.parquet", "--manifest"}).exitCode,
        0);
    const QString file = folder + QStringLiteral("/small.parquet");
    const qint64 size = QFileInfo(file).size();
    for (const qint64 cut : {qint64(1), qint64(9), size - 4}) {
        QByteArray bytes = readAll(file);
        writeFile(file, bytes.left(bytes.size() - cut));
        const auto ran = t.tool({"--verify", folder});
        EXPECT_EQ(ran.exitCode, 1);
        EXPECT_EQ(QString::fromUtf8(ran.err),
                  QStringLiteral("stavrix-export: %1 holds %2 bytes; the manifest says %3, and no countable rows, not "
                                 "2.\n")
                      .arg(file)
                      .arg(bytes.size() - cut)
                      .arg(size));
        writeFile(file, bytes);
    }
    // The footer's own bytes spoilt, its length and its mark kept.
    const QByteArray whole = readAll(file);
    const auto length = qsizetype(quint8(whole[size - 8])) | qsizetype(quint8(whole[size - 7])) << 8;
    for (const char fill : {'\x00', '\xff', '\x19'}) {
        QByteArray spoilt = whole;
        spoilt.replace(size - 8 - length, length, QByteArray(length, fill));
        writeFile(file, spoilt);
        const auto ran = t.tool({"--verify", folder});
        EXPECT_EQ(QString::fromUtf8(ran.err),
                  QStringLiteral("stavrix-export: %1 does not hold what the manifest lists: its SHA-256 differs, and "
                                 "no countable rows, not 2.\n")
                      .arg(file))
            << int(fill);
    }
}

// No manifest, one that is no JSON, one of a later format: exit status 2
// and one line saying which.
TEST(Manifest, VerifyRefusesWhatIsNoManifestItReads) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("manifest.json"));
    const std::vector<std::pair<QByteArray, QString>> cases{
        {{}, QStringLiteral("No manifest at %1: No such file or directory.")},
        {"{ \"format\": 1,", QStringLiteral("%1 is not a manifest: unterminated object at byte 14.")},
        {"{\"format\": 2, \"files\": []}", QStringLiteral("%1 is of manifest format 2; this version reads format 1.")},
        {"[1, 2]", QStringLiteral("%1 is not a manifest: it has no format and files.")},
    };
    for (const auto& [content, line] : cases) {
        QFile::remove(path);
        if (!content.isNull()) writeFile(path, content);
        const auto ran = testsupport::run(QStringLiteral(STAVRIX_EXPORT_BIN), {"--verify", dir.path()}, {}, dir.path());
        EXPECT_EQ(ran.exitCode, 2) << content.toStdString();
        EXPECT_EQ(QString::fromUtf8(ran.err), QStringLiteral("stavrix-export: ") + line.arg(path) + '\n');
    }
}

// Standard output is no file a manifest could list.
TEST(Manifest, StandardOutputIsRefusedBeforeConnecting) {
    QTemporaryDir dir;
    const auto ran = testsupport::run(QStringLiteral(STAVRIX_EXPORT_BIN),
                                      {"--table", "t", "--output", "-", "--manifest", "--port", "1"}, {}, dir.path());
    EXPECT_EQ(ran.exitCode, 2);
    EXPECT_EQ(ran.err, QByteArray("stavrix-export: --manifest lists files, and standard output is none; give --output "
                                  "FILE.\nstavrix-export: Run \"stavrix-export --help\" for the options.\n"));
}

// An option file may ask for the manifest as the command line does.
TEST(Manifest, AnOptionFileMayAskForIt) {
    REQUIRE_SERVER();
    ManifestTool t;
    const QString folder = t.folder("o");
    const QString options = t.dir.filePath(QStringLiteral("extra.cnf"));
    writeFile(options, "[stavrix-export]\nmanifest\n");
    const auto ran = t.tool(QStringList{"--defaults-extra-file", options} + t.login() +
                            QStringList{"--table", "small", "--output", folder + "/small.csv"});
    ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    EXPECT_EQ(manifestIn(folder).value("files").toArray().first().toObject().value("rows").toInteger(), 2);
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/_SUCCESS")).isFile());
}

// A cancelled export writes neither the manifest nor the marker.
TEST(Manifest, ACancelledExportWritesNoManifest) {
    REQUIRE_SERVER();
    ManifestTool t;
    const QString folder = t.folder("cancel");
    const exporter::ExportRequest request = t.bigTable(folder);
    exporter::Export run(request, testTargets());
    testsupport::RecordingObserver observer;
    observer.onProgress = [&](long long rows) {
        if (rows >= 1024) run.cancel();
    };
    const exporter::Outcome outcome = run.run(observer);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(testsupport::strayFiles(folder, {}), QStringList());
}
