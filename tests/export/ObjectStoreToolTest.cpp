#include "export/ExportFixture.h"
#include "export/output/S3Folder.h"
#include "export/output/S3Target.h"
#include "support/ObjectStore.h"
#include "support/TestServer.h"
#include "support/Waiting.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

using testsupport::ObjectStore;
using testsupport::readAll;
using testsupport::writeFile;

namespace {

// stavrix-export writing to the tests' object store, and the same export
// to local files to compare with; its parts small, so that every file
// takes several.
struct StoreTool {
    testsupport::ScratchDatabase db;
    ObjectStore store;
    QTemporaryDir dir;
    QProcess process;
    QByteArray err;
    bool quiet = true;

    StoreTool() {
        writeFile(dir.filePath(QStringLiteral("pw")), qEnvironmentVariable("STAVRIX_TEST_PASSWORD").toUtf8());
        db.exec(QStringLiteral("CREATE TABLE people (id INT PRIMARY KEY, name VARCHAR(40), born DATE)"));
        db.exec(QStringLiteral("INSERT INTO people VALUES (1, 'Ann', '1990-01-02'), (2, NULL, NULL), "
                               "(3, 'Zoë, \"Z\"', '2001-12-31'), (4, 'Bo', '1975-06-07')"));
        db.exec(QStringLiteral("CREATE TABLE pets (id INT PRIMARY KEY, kind VARCHAR(10))"));
        db.exec(QStringLiteral("INSERT INTO pets VALUES (1, 'cat'), (2, 'dog')"));
    }
    QStringList login() const {
        return {"--server", "127.0.0.1", "--port", QString::number(testsupport::serverPort()), "--user",
                qEnvironmentVariable("STAVRIX_TEST_USER"), "--password-file", dir.filePath(QStringLiteral("pw")),
                "--database", db.name(), quiet ? "--quiet" : "--progress"};
    }
    void start(const QStringList& args, bool credentials = true) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("STAVRIX_S3_PART_SIZE"), QStringLiteral("16"));
        for (const char* name : {"AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN", "AWS_PROFILE",
                                 "AWS_ENDPOINT_URL", "AWS_REGION", "AWS_DEFAULT_REGION"})
            env.remove(QString::fromLatin1(name));
        if (credentials) {
            env.insert(QStringLiteral("AWS_ACCESS_KEY_ID"), qEnvironmentVariable("STAVRIX_TEST_S3_KEY"));
            env.insert(QStringLiteral("AWS_SECRET_ACCESS_KEY"), qEnvironmentVariable("STAVRIX_TEST_S3_SECRET"));
        }
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(STAVRIX_EXPORT_BIN), login() + args);
        ASSERT_TRUE(process.waitForStarted());
    }
    int finish() {
        if (!process.waitForFinished(60000)) process.kill();
        process.waitForFinished();
        err = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    int run(const QStringList& args, bool credentials = true) {
        start(args, credentials);
        return finish();
    }
    // The files of a local export into a folder of its own, by name.
    QMap<QString, QByteArray> local(const QString& folder, const QStringList& args) {
        EXPECT_TRUE(QDir(dir.path()).mkpath(folder));
        EXPECT_EQ(run(args), 0) << err.toStdString();
        QMap<QString, QByteArray> files;
        const QDir d(dir.filePath(folder));
        for (const QString& name : d.entryList(QDir::Files)) files[name] = readAll(d.filePath(name));
        return files;
    }
    QMap<QString, QByteArray> stored() const {
        QMap<QString, QByteArray> objects;
        for (const QString& name : store.names()) objects[name] = store.get(name).value_or("(gone)");
        return objects;
    }
};

// How many requests of a kind ("GET continuation-token&list-type&prefix")
// the store counted under the prefix since its faults were last reset.
int seen(const ObjectStore& store, const char* kind) {
    return QJsonDocument::fromJson(store.faults({})).object().value(QLatin1String("seen")).toObject()
        .value(QLatin1String(kind)).toInt();
}

// Files by name, as the objects of a folder under the prefix.
QMap<QString, QByteArray> under(const QString& folder, const QMap<QString, QByteArray>& files) {
    QMap<QString, QByteArray> objects;
    for (auto it = files.begin(); it != files.end(); ++it) objects[folder + it.key()] = it.value();
    return objects;
}

// The objects a run left under `folder` besides its marker and its
// manifest, which lists `files` files and only those of this run.
QMap<QString, QByteArray> besidesTheManifest(const ObjectStore& store, const QString& folder,
                                             const QMap<QString, QByteArray>& files) {
    QMap<QString, QByteArray> objects;
    for (const QString& name : store.names()) objects[name] = store.get(name).value_or("(gone)");
    const QByteArray manifest = objects.take(folder + QStringLiteral("manifest.json"));
    EXPECT_EQ(manifest.count("\"sha256\": "), files.size()) << manifest.toStdString();
    for (const QString& name : files.keys()) EXPECT_TRUE(manifest.contains(("\"" + name + "\"").toUtf8())) << name.toStdString();
    EXPECT_EQ(objects.take(folder + QStringLiteral("_SUCCESS")), QByteArray(""));
    return objects;
}

const char kFirstPage[] = "GET list-type&prefix";
const char kLaterPage[] = "GET continuation-token&list-type&prefix";

#define NEEDS_STORE()                                                         \
    if (const std::string why = ObjectStore::missing(); !why.empty()) GTEST_SKIP() << why

}  // namespace

// Every file type, compressed or not, read back by another client is the
// local export's bytes, though it went up in many parts.
TEST(ObjectStoreTool, ObjectHoldsTheLocalFilesBytes) {
    NEEDS_STORE();
    StoreTool t;
    for (const char* name : {"people.csv", "people.jsonl", "people.sql", "people.parquet", "people.csv.gz",
                             "people.txt.zst"}) {
        SCOPED_TRACE(name);
        const QString file = QString::fromUtf8(name);
        const QString folder = QStringLiteral("local-") + file;
        const auto local =
            t.local(folder, {"--table", "people", "--output", t.dir.filePath(folder + QLatin1Char('/') + file)});
        ASSERT_EQ(local.size(), 1);
        ASSERT_EQ(t.run(QStringList{"--table", "people", "--output", t.store.url(file)} + t.store.toolOptions()), 0)
            << t.err.toStdString();
        EXPECT_EQ(t.err, "");
        EXPECT_EQ(t.store.get(file), std::optional<QByteArray>(local.first()));
    }
    // A workbook is made aside and uploaded whole: a zip file.
    ASSERT_EQ(t.run(QStringList{"--table", "people", "--output", t.store.url(QStringLiteral("people.xlsx"))} +
                    t.store.toolOptions()),
              0)
        << t.err.toStdString();
    EXPECT_TRUE(t.store.get(QStringLiteral("people.xlsx")).value_or("").startsWith("PK\x03\x04"));
    EXPECT_EQ(t.store.uploads(), QStringList());
}

// Split parts, several tables and --jobs land under the prefix with the
// local export's names and bytes, and the last line names the s3:// URL.
TEST(ObjectStoreTool, SplitPartsAndSeveralTablesUnderAPrefix) {
    NEEDS_STORE();
    StoreTool t;
    const auto local = t.local(QStringLiteral("split"), {"--table", "people", "--split-rows", "3", "--output",
                                                         t.dir.filePath(QStringLiteral("split/people.csv"))});
    ASSERT_EQ(local.size(), 2);
    t.start(QStringList{"--table", "people", "--split-rows", "3", "--jobs", "2", "--output",
                        t.store.url(QStringLiteral("split/people.csv"))} +
            t.store.toolOptions());
    ASSERT_EQ(t.finish(), 0) << t.err.toStdString();
    QMap<QString, QByteArray> split;
    for (auto it = local.begin(); it != local.end(); ++it) split[QStringLiteral("split/") + it.key()] = it.value();
    // Several objects get their manifest and marker unasked.
    QMap<QString, QByteArray> stored = t.stored();
    EXPECT_TRUE(stored.take(QStringLiteral("split/manifest.json")).contains("\"path\": \"" + local.lastKey().toUtf8() + "\""));
    EXPECT_EQ(stored.take(QStringLiteral("split/_SUCCESS")), QByteArray(""));
    EXPECT_EQ(stored, split);

    const auto tables = t.local(QStringLiteral("tables"), {"--table", "people", "--table", "pets", "--name",
                                                           "{table}.csv", "--output-dir", t.dir.filePath("tables")});
    ASSERT_EQ(tables.size(), 2);
    const QString folder = t.store.url(QStringLiteral("tables/"));
    t.quiet = false;
    ASSERT_EQ(t.run(QStringList{"--table", "people", "--table", "pets", "--name", "{table}.csv", "--output-dir",
                                folder, "--no-manifest"} +
                    t.store.toolOptions()),
              0)
        << t.err.toStdString();
    QByteArray summary;
    for (const QByteArray& line : t.err.split('\n'))
        if (line.startsWith("stavrix-export: Wrote ")) summary = line;
    EXPECT_TRUE(summary.startsWith("stavrix-export: Wrote 6 rows (") &&
                summary.contains((") to 2 files in " + folder + " in ").toUtf8()))
        << t.err.toStdString();
    EXPECT_EQ(t.store.get(QStringLiteral("tables/people.csv")), std::optional<QByteArray>(tables.value("people.csv")));
    EXPECT_EQ(t.store.get(QStringLiteral("tables/pets.csv")), std::optional<QByteArray>(tables.value("pets.csv")));
    EXPECT_EQ(t.store.get(QStringLiteral("tables/manifest.json")), std::nullopt);
    EXPECT_EQ(t.store.uploads(), QStringList());
}

// A partitioned dataset lands under the prefix with the local dataset's
// names and bytes: the keys hold "=", "%", spaces and letters beyond ASCII
// as the folders' names do.
TEST(ObjectStoreTool, APartitionedDatasetUnderAPrefix) {
    NEEDS_STORE();
    StoreTool t;
    const QStringList dataset{"--table", "people", "--partition-by", "name", "--format", "csv"};
    ASSERT_EQ(t.run(dataset + QStringList{"--output-dir", t.dir.filePath(QStringLiteral("set"))}), 0)
        << t.err.toStdString();
    ASSERT_EQ(t.run(dataset + QStringList{"--output-dir", t.store.url(QStringLiteral("set/"))} + t.store.toolOptions()), 0)
        << t.err.toStdString();
    QMap<QString, QByteArray> local;
    for (const char* name : {"name=Ann", "name=Bo", "name=Zoë, %22Z%22", "name=__HIVE_DEFAULT_PARTITION__"}) {
        const QString file = QStringLiteral("set/%1/part-0001.csv").arg(QString::fromUtf8(name));
        local[file] = readAll(t.dir.filePath(file));
    }
    QMap<QString, QByteArray> stored = t.stored();
    const QByteArray manifest = stored.take(QStringLiteral("set/manifest.json"));
    EXPECT_TRUE(manifest.contains("\"path\": \"name=Ann/part-0001.csv\""));
    EXPECT_EQ(stored.take(QStringLiteral("set/_SUCCESS")), QByteArray(""));
    EXPECT_EQ(stored, local);
    EXPECT_EQ(local.value(QString::fromUtf8("set/name=Zoë, %22Z%22/part-0001.csv")), "id,born\r\n3,2001-12-31\r\n");
    EXPECT_EQ(t.store.uploads(), QStringList());

    // A run after a partition's rows went: its object goes, but only once
    // the new manifest (which does not name it) and marker are in place.
    t.db.exec(QStringLiteral("DELETE FROM people WHERE name = 'Bo'"));
    ASSERT_EQ(t.run(dataset + QStringList{"--output-dir", t.store.url(QStringLiteral("set/"))} + t.store.toolOptions()), 0)
        << t.err.toStdString();
    EXPECT_EQ(t.store.get(QStringLiteral("set/name=Bo/part-0001.csv")), std::nullopt);
    EXPECT_FALSE(t.store.get(QStringLiteral("set/manifest.json")).value_or("").contains("name=Bo"));
    EXPECT_EQ(t.stored().size(), 5);
    ASSERT_EQ(t.run(dataset + QStringList{"--output-dir", t.store.url(QStringLiteral("bare/")), "--no-manifest"} +
                    t.store.toolOptions()),
              0)
        << t.err.toStdString();
    EXPECT_EQ(t.store.get(QStringLiteral("bare/manifest.json")), std::nullopt);
    EXPECT_EQ(t.store.get(QStringLiteral("bare/_SUCCESS")), std::nullopt);
}

// No object of an export is completed before every part of every file is
// uploaded: a table whose parts fail leaves the other's old object as it
// was, and no upload unfinished. --all-tables and --shard write there too.
TEST(ObjectStoreTool, NoObjectCompletesBeforeEveryFileIsUploaded) {
    NEEDS_STORE();
    StoreTool t;
    const QStringList all = QStringList{"--all-tables", "--name", "{table}.csv", "--output-dir",
                                        t.store.url(QStringLiteral("all"))} +
                            t.store.toolOptions();
    ASSERT_EQ(t.run(all), 0) << t.err.toStdString();
    const QMap<QString, QByteArray> old = t.stored();
    EXPECT_EQ(old.keys(), (QStringList{"all/_SUCCESS", "all/manifest.json", "all/people.csv", "all/pets.csv"}));
    t.db.exec(QStringLiteral("INSERT INTO people VALUES (5, 'Cy', NULL)"));
    t.store.faults(QStringLiteral("reset=1&failKey=all/pets.csv"));
    EXPECT_EQ(t.run(all), 1);
    t.store.faults(QStringLiteral("reset=1"));
    EXPECT_TRUE(t.err.contains(("Cannot upload a part of " + t.store.url(QStringLiteral("all/pets.csv")) +
                                ": the store answered 500 InternalError: Armed to fail.").toUtf8()))
        << t.err.toStdString();
    EXPECT_EQ(t.stored(), old);
    EXPECT_EQ(t.store.uploads(), QStringList());

    const auto local = t.local(QStringLiteral("shard"), {"--table", "people", "--shard", "2/2", "--output",
                                                         t.dir.filePath(QStringLiteral("shard/people.csv"))});
    ASSERT_EQ(local.size(), 1);
    ASSERT_EQ(t.run(QStringList{"--table", "people", "--shard", "2/2", "--output",
                                t.store.url(QStringLiteral("shard/people.csv"))} +
                    t.store.toolOptions()),
              0)
        << t.err.toStdString();
    EXPECT_EQ(t.store.get(QStringLiteral("shard/") + local.firstKey()), std::optional<QByteArray>(local.first()));
}

// What cannot work is one line and exit status 1, before a row is read,
// and leaves nothing in the store.
TEST(ObjectStoreTool, StoreFailuresAreOneLine) {
    NEEDS_STORE();
    StoreTool t;
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(testsupport::closedPort());
    EXPECT_EQ(t.run(QStringList{"--table", "people", "--output", "s3://no-such-bucket/people.csv"} +
                    t.store.toolOptions()),
              1);
    EXPECT_EQ(t.err, "stavrix-export: Cannot begin the upload of s3://no-such-bucket/people.csv: the bucket "
                     "\"no-such-bucket\" does not exist.\n");
    EXPECT_EQ(t.run({"--table", "people", "--output", t.store.url(QStringLiteral("p.csv")), "--s3-endpoint", closed,
                     "--s3-path-style"}),
              1);
    EXPECT_TRUE(t.err.startsWith(("stavrix-export: The object store at " + closed + " cannot be reached: ").toUtf8()))
        << t.err.toStdString();
    EXPECT_EQ(t.err.count('\n'), 1);
    EXPECT_EQ(t.run(QStringList{"--table", "people", "--output", t.store.url(QStringLiteral("p.csv"))} +
                        t.store.toolOptions(),
                    false),
              1);
    EXPECT_EQ(t.err, "stavrix-export: No credentials for the object store: set AWS_ACCESS_KEY_ID and "
                     "AWS_SECRET_ACCESS_KEY, or give the profile \"default\" its keys in ~/.aws/credentials.\n");
    EXPECT_EQ(t.run({"--table", "people", "--output", "s3://bucket-only/"}), 2);
    EXPECT_EQ(t.err, "stavrix-export: The object storage address \"s3://bucket-only/\" names no object in its "
                     "bucket: write it as s3://bucket/key.\n");
    EXPECT_EQ(t.run({"--table", "people", "--output", t.store.url("p.csv"), "--s3-endpoint", "minio:9000"}), 2);
    EXPECT_EQ(t.err, "stavrix-export: Invalid --s3-endpoint \"minio:9000\": give it as http://host:port or "
                     "https://host.\n");
    EXPECT_EQ(t.store.names(), QStringList());
    EXPECT_EQ(t.store.uploads(), QStringList());
}

// A signal while a part is on its way ends the export at once: no object,
// no unfinished upload, and a credentials file's profile is read.
TEST(ObjectStoreTool, SignalLeavesNoObjectNorUpload) {
    NEEDS_STORE();
    StoreTool t;
    QDir(t.dir.path()).mkpath(QStringLiteral(".aws"));
    writeFile(t.dir.filePath(QStringLiteral(".aws/credentials")),
              "[default]\naws_access_key_id = " + qgetenv("STAVRIX_TEST_S3_KEY") +
                  "\naws_secret_access_key = " + qgetenv("STAVRIX_TEST_S3_SECRET") + "\n");
    t.store.faults(QStringLiteral("reset=1&stallParts=1"));
    t.quiet = false;
    t.start(QStringList{"--table", "people", "--output", t.store.url(QStringLiteral("p.csv"))} + t.store.toolOptions(),
            false);
    EXPECT_TRUE(testsupport::waitUntil([&] { return t.store.faults({}).contains("\"stalled\":1"); }));
    ::kill(static_cast<pid_t>(t.process.processId()), SIGTERM);
    EXPECT_EQ(t.finish(), 128 + SIGTERM) << t.err.toStdString();
    EXPECT_TRUE(t.err.contains(("; " + t.store.url(QStringLiteral("p.csv")) +
                                " was not completed, and an object there before is kept.\n")
                                   .toUtf8()))
        << t.err.toStdString();
    t.store.faults(QStringLiteral("reset=1"));
    EXPECT_EQ(t.store.names(), QStringList());
    EXPECT_EQ(t.store.uploads(), QStringList());
}

namespace {

// Puts `bytes` in the store as the object `name` of the test's prefix.
void putObject(const ObjectStore& store, const QString& name, const QByteArray& bytes) {
    exporter::S3Target target(exporter::S3Location::object(store.url(name)), store.settings(), {});
    target.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    target.finish();
    target.commit();
}

}  // namespace

// --verify reads a dataset's manifest in a bucket and checks its objects as
// it checks files: each fault its own line, named by its s3:// URL, and the
// server asked as for local files. A prefix without a manifest, and a store
// that refuses, are one line each.
TEST(ObjectStoreTool, VerifyChecksADatasetInABucket) {
    REQUIRE_SERVER();
    NEEDS_STORE();
    StoreTool t;
    ASSERT_EQ(t.run(QStringList{"--table", "people", "--split-rows", "1", "--output", t.store.url("v/people.csv")} +
                    t.store.toolOptions()), 0)
        << t.err.toStdString();
    const QString manifest = t.store.url("v/manifest.json");
    ASSERT_EQ(t.run(QStringList{"--verify", t.store.url("v/"), "--against-server"} + t.store.toolOptions()), 0) << t.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(t.err), QStringLiteral("stavrix-export: 4 files hold what %1 lists.\n"
                                                       "stavrix-export: The server holds the rows of people as "
                                                       "exported.\n")
                                            .arg(manifest));

    const exporter::S3Folder folder(exporter::S3Location::folder(t.store.url("v/")), t.store.settings(), {});
    QByteArray second = t.store.get("v/people.0002.csv").value_or(QByteArray());
    ASSERT_FALSE(second.isEmpty());
    second[0] = second[0] == '9' ? '8' : '9';
    putObject(t.store, "v/people.0002.csv", second);
    folder.remove(t.store.url("v/people.0003.csv"));
    putObject(t.store, "v/people.0007.csv", "7,Extra,\n");
    folder.remove(t.store.url("v/_SUCCESS"));
    EXPECT_EQ(t.run(QStringList{"--verify", manifest} + t.store.toolOptions()), 1);
    EXPECT_EQ(QString::fromUtf8(t.err),
              QStringLiteral("stavrix-export: %1/people.0002.csv does not hold what the manifest lists: its SHA-256 "
                             "differs.\n"
                             "stavrix-export: %1/people.0003.csv is missing.\n"
                             "stavrix-export: %1/people.0007.csv is not listed in the manifest.\n"
                             "stavrix-export: %1/_SUCCESS is missing: the export that wrote the manifest may not "
                             "have ended.\n")
                  .arg(t.store.url("v")));

    EXPECT_EQ(t.run(QStringList{"--verify", t.store.url("none/")} + t.store.toolOptions()), 2);
    EXPECT_EQ(QString::fromUtf8(t.err),
              QStringLiteral("stavrix-export: No manifest at %1.\n").arg(t.store.url("none/manifest.json")));
    EXPECT_EQ(t.run(QStringList{"--verify", t.store.url("v/")} + t.store.toolOptions(), false), 1);
    EXPECT_EQ(t.err.count('\n'), 1) << t.err.toStdString();
}

// A split run over an earlier, longer one deletes the earlier parts beyond
// its last, once its manifest and marker are in place, however many pages
// the store lists them in; objects of other names, and deeper, stay.
TEST(ObjectStoreTool, ARerunDeletesTheEarlierRunsLaterParts) {
    NEEDS_STORE();
    StoreTool t;
    QString rows;
    for (int id = 1; id <= 12; ++id) rows += QStringLiteral("%1(%2, 'n%2')").arg(id > 1 ? "," : "").arg(id);
    t.db.exec(QStringLiteral("CREATE TABLE many (id INT PRIMARY KEY, name VARCHAR(10))"));
    t.db.exec(QStringLiteral("INSERT INTO many VALUES ") + rows);
    const auto split = [&](const char* rowsEach) {
        return QStringList{"--table", "many", "--format", "csv", "--split-rows", rowsEach, "--output",
                           t.store.url(QStringLiteral("split/many.csv"))} +
               t.store.toolOptions();
    };
    ASSERT_EQ(t.run(split("1")), 0) << t.err.toStdString();
    ASSERT_EQ(t.store.names().size(), 14);
    for (const char* other : {"split/pets.0009.csv", "split/sub/many.0010.csv"})
        ASSERT_EQ(t.run(QStringList{"--table", "pets", "--output", t.store.url(QString::fromUtf8(other))} +
                        t.store.toolOptions()),
                  0)
            << t.err.toStdString();

    t.store.faults(QStringLiteral("reset=1&pageSize=5"));
    ASSERT_EQ(t.run(split("5")), 0) << t.err.toStdString();
    EXPECT_EQ(t.err, "stavrix-export: warning: Removed many.0004.csv to many.0012.csv, parts of an earlier export.\n");
    // 3 new parts, 9 old, the two others, the manifest and the marker.
    EXPECT_EQ(seen(t.store, kFirstPage), 1);
    EXPECT_EQ(seen(t.store, kLaterPage), 3);
    t.store.faults(QStringLiteral("reset=1"));
    const auto local = t.local(QStringLiteral("five"), {"--table", "many", "--format", "csv", "--split-rows", "5",
                                                        "--output", t.dir.filePath(QStringLiteral("five/many.csv"))});
    ASSERT_EQ(local.size(), 3);
    QMap<QString, QByteArray> stored = besidesTheManifest(t.store, QStringLiteral("split/"), local);
    EXPECT_EQ(stored.take(QStringLiteral("split/pets.0009.csv")), "id,kind\r\n1,cat\r\n2,dog\r\n");
    EXPECT_EQ(stored.take(QStringLiteral("split/sub/many.0010.csv")), "id,kind\r\n1,cat\r\n2,dog\r\n");
    EXPECT_EQ(stored, under(QStringLiteral("split/"), local));

    // One part fewer: it is named alone.
    t.db.exec(QStringLiteral("DELETE FROM many WHERE id > 8"));
    ASSERT_EQ(t.run(split("5")), 0) << t.err.toStdString();
    EXPECT_EQ(t.err, "stavrix-export: warning: Removed many.0003.csv, a part of an earlier export.\n");
    EXPECT_EQ(t.store.names(), (QStringList{"split/_SUCCESS", "split/manifest.json", "split/many.0001.csv",
                                            "split/many.0002.csv", "split/pets.0009.csv", "split/sub/many.0010.csv"}));
    EXPECT_EQ(t.store.get(QStringLiteral("split/many.0002.csv")), "id,name\r\n6,n6\r\n7,n7\r\n8,n8\r\n");
    EXPECT_EQ(t.store.uploads(), QStringList());
}

// A dataset's run over an earlier one deletes the parts of partitions that
// have no rows any more, across many pages of the store's list; other
// objects in its folders stay. Rows of more partitions than writers wait
// for one rather than splitting a partition's part.
TEST(ObjectStoreTool, ADatasetRerunDeletesTheEarlierRunsParts) {
    NEEDS_STORE();
    StoreTool t;
    // 66 partitions, a's rows at both ends: the 65th waits for a writer
    // rather than finishing a's part, so a's last row joins its first.
    QString rows = QStringLiteral("(1, 'a', 10)");
    for (int p = 1; p <= 65; ++p) rows += QStringLiteral(", (%1, 'p%2', %1)").arg(p + 1).arg(p, 2, 10, QLatin1Char('0'));
    rows += QStringLiteral(", (67, 'a', 67)");
    t.db.exec(QStringLiteral("CREATE TABLE events (id INT PRIMARY KEY, grp VARCHAR(10), val INT)"));
    t.db.exec(QStringLiteral("INSERT INTO events VALUES ") + rows);
    const QStringList dataset = QStringList{"--table", "events", "--partition-by", "grp", "--format", "csv",
                                            "--output-dir", t.store.url(QStringLiteral("set/"))} +
                                t.store.toolOptions();
    ASSERT_EQ(t.run(dataset), 0) << t.err.toStdString();
    ASSERT_EQ(t.store.names().size(), 68);
    EXPECT_EQ(t.store.get(QStringLiteral("set/grp=a/part-0001.csv")), "id,val\r\n1,10\r\n67,67\r\n");
    ASSERT_EQ(t.run(QStringList{"--table", "pets", "--output", t.store.url(QStringLiteral("set/grp=a/notes.csv"))} +
                    t.store.toolOptions()),
              0)
        << t.err.toStdString();

    t.db.exec(QStringLiteral("DELETE FROM events WHERE id = 67 OR grp >= 'p30'"));
    t.store.faults(QStringLiteral("reset=1&pageSize=7"));
    ASSERT_EQ(t.run(dataset), 0) << t.err.toStdString();
    EXPECT_EQ(t.err, ("stavrix-export: warning: Removed 36 parts of an earlier export from " +
                      t.store.url(QStringLiteral("set")) + ".\n")
                         .toUtf8());
    // 66 parts, the notes, the manifest and the marker: ten pages.
    EXPECT_EQ(seen(t.store, kFirstPage), 1);
    EXPECT_EQ(seen(t.store, kLaterPage), 9);
    QStringList expected{"set/_SUCCESS", "set/grp=a/notes.csv", "set/grp=a/part-0001.csv", "set/manifest.json"};
    for (int p = 1; p < 30; ++p) expected << QStringLiteral("set/grp=p%1/part-0001.csv").arg(p, 2, 10, QLatin1Char('0'));
    expected.sort();
    EXPECT_EQ(t.store.names(), expected);
    t.store.faults(QStringLiteral("reset=1"));
    EXPECT_EQ(t.store.get(QStringLiteral("set/grp=a/part-0001.csv")), "id,val\r\n1,10\r\n");
    EXPECT_EQ(t.store.uploads(), QStringList());
}

// A deletion the store refuses leaves the earlier run's part with a
// warning: the new run is whole, with its manifest and marker, and the
// export succeeds. A marker that cannot be deleted ends the export before
// any object is replaced.
TEST(ObjectStoreTool, ARefusedDeletionLeavesTheEarlierPartsAndSucceeds) {
    NEEDS_STORE();
    StoreTool t;
    const auto split = [&](const char* rowsEach) {
        return QStringList{"--table", "people", "--format", "csv", "--split-rows", rowsEach, "--output",
                           t.store.url(QStringLiteral("split/people.csv"))} +
               t.store.toolOptions();
    };
    ASSERT_EQ(t.run(split("1")), 0) << t.err.toStdString();
    const QMap<QString, QByteArray> old = t.stored();
    ASSERT_EQ(old.size(), 6);
    t.store.faults(QStringLiteral("reset=1&failDeletes=people.0004"));
    ASSERT_EQ(t.run(split("2")), 0) << t.err.toStdString();
    EXPECT_EQ(t.err, ("stavrix-export: warning: Removed people.0003.csv, a part of an earlier export.\n"
                      "stavrix-export: warning: Parts of an earlier export are left: Cannot remove " +
                      t.store.url(QStringLiteral("split/people.0004.csv")) +
                      ": the store answered 403 AccessDenied: Access Denied.\n")
                         .toUtf8());
    const auto local = t.local(QStringLiteral("two"), {"--table", "people", "--format", "csv", "--split-rows", "2",
                                                       "--output", t.dir.filePath(QStringLiteral("two/people.csv"))});
    ASSERT_EQ(local.size(), 2);
    QMap<QString, QByteArray> stored = besidesTheManifest(t.store, QStringLiteral("split/"), local);
    EXPECT_EQ(stored.take(QStringLiteral("split/people.0004.csv")), old.value(QStringLiteral("split/people.0004.csv")));
    EXPECT_EQ(stored, under(QStringLiteral("split/"), local));

    // The earlier marker must go first: refused, nothing is replaced.
    const QMap<QString, QByteArray> before = t.stored();
    t.db.exec(QStringLiteral("INSERT INTO people VALUES (5, 'Cy', NULL)"));
    t.store.faults(QStringLiteral("reset=1&failDeletes=split/_SUCCESS"));
    EXPECT_EQ(t.run(split("2")), 1);
    EXPECT_EQ(t.err, ("stavrix-export: Cannot remove " + t.store.url(QStringLiteral("split/_SUCCESS")) +
                      ": the store answered 403 AccessDenied: Access Denied.\n")
                         .toUtf8());
    t.store.faults(QStringLiteral("reset=1"));
    EXPECT_EQ(t.stored(), before);
    EXPECT_EQ(t.store.uploads(), QStringList());
}

// --resume to a bucket keeps its parts on this machine, in the folder it
// runs in, until they are uploaded at the end: uploads that fail there
// leave no object and no unfinished upload, the parts stay, and the next
// run uploads them as they were, then removes them.
TEST(ObjectStoreTool, ResumedPartsWaitHereForTheirUpload) {
    REQUIRE_SERVER();
    NEEDS_STORE();
    StoreTool t;
    t.process.setWorkingDirectory(t.dir.path());
    const QStringList split{"--table", "people", "--format", "csv", "--split-rows", "1"};
    const auto local = t.local(QStringLiteral("plain"), split + QStringList{"--output", t.dir.filePath("plain/p.csv")});
    const QStringList resumed =
        split + QStringList{"--resume", "--output", t.store.url(QStringLiteral("r/p.csv"))} + t.store.toolOptions();
    t.store.faults(QStringLiteral("failParts=100"));
    EXPECT_EQ(t.run(resumed), 1);
    EXPECT_TRUE(t.err.contains("--resume goes on after the 4 parts kept in " + t.dir.path().toUtf8() + "/.p.0001.csv."))
        << t.err.toStdString();
    EXPECT_EQ(t.store.names(), QStringList());
    EXPECT_EQ(t.store.uploads(), QStringList());
    t.store.faults(QStringLiteral("reset=1"));
    ASSERT_EQ(t.run(resumed), 0) << t.err.toStdString();
    EXPECT_EQ(besidesTheManifest(t.store, QStringLiteral("r/"), local), under(QStringLiteral("r/"), local));
    EXPECT_EQ(QDir(t.dir.path()).entryList({"*.resume"}, QDir::Dirs | QDir::Hidden), QStringList());
}
