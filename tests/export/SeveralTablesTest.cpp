#include "db/RecordSet.h"
#include "export/ExportFixture.h"
#include "export/ServerTools.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <gtest/gtest.h>

using testsupport::readAll;
using testsupport::writeFile;

namespace {

// An observer that also records the files it was told of and the bytes.
struct ItemObserver : testsupport::RecordingObserver {
    std::vector<std::tuple<int, int, QString>> items;
    std::vector<long long> bytes;
    void showItem(int index, int count, const QString& name) override { items.emplace_back(index, count, name); }
    void showBytes(long long b) override { bytes.push_back(b); }
};

// Tables exported together into a folder that holds an old file for each.
struct Several {
    testsupport::ScratchDatabase db;
    QTemporaryDir dir;
    ItemObserver observer;
    exporter::ExportRequest request;

    void add(const QString& table) {
        const QString path = dir.filePath(table + QStringLiteral(".txt"));
        writeFile(path, "keep " + table.toUtf8());
        request.items.push_back({exporter::TableSource{table, {}, {}}, path});
    }
    exporter::Outcome run() {
        request.connection = db.login();
        return exporter::Export(request, testTargets()).run(observer);
    }
    QByteArray file(const QString& table) const { return readAll(dir.filePath(table + QStringLiteral(".txt"))); }
};

}  // namespace

// Every table is read in the snapshot taken before the first: a row
// committed meanwhile is in no file. Each file is named as it starts, its
// bytes counted, and it keeps what it wrote.
TEST(SeveralTables, AreReadInOneSnapshot) {
    REQUIRE_SERVER();
    Several s;
    s.db.exec(QStringLiteral("CREATE TABLE a AS SELECT seq AS id FROM seq_1_to_5000"));
    s.db.exec(QStringLiteral("CREATE TABLE b (id INT)"));
    s.db.exec(QStringLiteral("INSERT INTO b VALUES (1)"));
    s.db.exec(QStringLiteral("CREATE TABLE `c/d` (id INT) ENGINE=MyISAM"));
    for (const char* t : {"a", "b", "c/d"}) s.add(QLatin1String(t));
    s.request.items.back().outputPath = s.dir.filePath(QStringLiteral("cd.txt"));
    bool inserted = false;
    s.observer.onProgress = [&](long long rows) {
        if (rows < 1024 || inserted) return;
        // Committed by another connection while the first table streams.
        db::Connection c;
        c.open(s.db.login());
        c.Execute(QStringLiteral("INSERT INTO b VALUES (2)"));
        c.Execute(QStringLiteral("INSERT INTO `c/d` VALUES (3)"));
        inserted = true;
    };
    const exporter::Outcome outcome = s.run();
    ASSERT_TRUE(inserted);
    EXPECT_TRUE(outcome.replaced);
    EXPECT_FALSE(outcome.failed());
    EXPECT_EQ(s.file("b"), QByteArray("id\r\n1\r\n"));
    EXPECT_EQ(readAll(s.dir.filePath(QStringLiteral("cd.txt"))), QByteArray("id\r\n3\r\n"));  // MyISAM: no snapshot
    EXPECT_EQ(outcome.rows, 5002);
    EXPECT_EQ(s.observer.items, (std::vector<std::tuple<int, int, QString>>{{0, 3, "a"}, {1, 3, "b"}, {2, 3, "c/d"}}));
    EXPECT_EQ(s.observer.warnings,
              QStringList{"Table c/d (MyISAM) keeps no snapshot: rows changed in it during the export may or may not "
                          "be in its file."});
    ASSERT_EQ(s.observer.bytes.size(), s.observer.progress.size());
    EXPECT_EQ(s.observer.bytes.back(), QFileInfo(s.dir.filePath(QStringLiteral("cd.txt"))).size());
    EXPECT_EQ(outcome.bytes, QFileInfo(s.dir.filePath(QStringLiteral("a.txt"))).size() + 7 + 7);
}

// A failure in the last table leaves every old file as it was and no
// temporary file, on both temporary-file paths.
TEST(SeveralTables, AFailureInTheLastTableReplacesNoFile) {
    REQUIRE_SERVER();
    Several s;
    s.db.exec(QStringLiteral("CREATE TABLE a AS SELECT seq AS id FROM seq_1_to_3000"));
    s.db.exec(QStringLiteral("CREATE TABLE b AS SELECT seq AS id FROM seq_1_to_10"));
    s.db.exec(QStringLiteral("CREATE FUNCTION refuse(x INT) RETURNS INT DETERMINISTIC BEGIN "
                             "IF x > 2500 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'not that row'; END IF; "
                             "RETURN x; END"));
    s.db.exec(QStringLiteral("CREATE VIEW c AS SELECT refuse(seq) AS id FROM seq_1_to_5000"));
    for (const char* t : {"a", "b", "c"}) s.add(QLatin1String(t));
    const exporter::Outcome outcome = s.run();
    EXPECT_FALSE(outcome.replaced);
    ASSERT_TRUE(outcome.fault.has_value());
    EXPECT_EQ(testsupport::phaseName(outcome), QStringLiteral("rows"));
    EXPECT_EQ(outcome.fault->description, QStringLiteral("not that row"));
    for (const char* t : {"a", "b", "c"}) EXPECT_EQ(s.file(QLatin1String(t)), "keep " + QByteArray(t));
    EXPECT_EQ(testsupport::strayFiles(s.dir.path(), {"a.txt", "b.txt", "c.txt"}), QStringList());
}

namespace {

// Sets or clears the immutable flag; false where the file system or the
// user cannot.
bool setImmutable(const QString& path, bool on) {
    return testsupport::run(QStringLiteral("chattr"), {on ? "+i" : "-i", path}).exitCode == 0;
}

}  // namespace

// What would stop a file from taking its target's place is found before the
// first is replaced: a target that cannot be replaced leaves every old file
// as it was, not the first tables new and the rest old.
TEST(SeveralTables, ATargetThatCannotBeReplacedReplacesNone) {
    REQUIRE_SERVER();
    Several s;
    for (const char* t : {"a", "b", "c"}) {
        s.db.exec(QStringLiteral("CREATE TABLE %1 (id INT)").arg(QLatin1String(t)));
        s.db.exec(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(QLatin1String(t)));
        s.add(QLatin1String(t));
    }
    const QString last = s.dir.filePath(QStringLiteral("c.txt"));
    if (!setImmutable(last, true) || !setImmutable(last, false)) GTEST_SKIP() << "chattr +i is not possible here";
    // Made immutable once its new file is under way, after the others are
    // complete.
    bool made = false;
    s.observer.onProgress = [&](long long) {
        if (!made && s.observer.items.size() == 3) made = setImmutable(last, true);
    };
    const exporter::Outcome outcome = s.run();
    setImmutable(last, false);
    ASSERT_TRUE(made);
    ASSERT_TRUE(outcome.fault.has_value());
    EXPECT_EQ(testsupport::phaseName(outcome), QStringLiteral("replace"));
    EXPECT_EQ(outcome.fault->description,
              QStringLiteral("The output file \"%1\" cannot be replaced: it is immutable.").arg(last));
    for (const char* t : {"a", "b", "c"}) EXPECT_EQ(s.file(QLatin1String(t)), "keep " + QByteArray(t));
    EXPECT_EQ(testsupport::strayFiles(s.dir.path(), {"a.txt", "b.txt", "c.txt"}), QStringList());
}

// Every table is held from the snapshot's start: a TRUNCATE, ALTER or DROP
// of a table the export has yet to read waits for the export (here: gives
// up after a second) instead of leaving it an empty file.
TEST(SeveralTables, ATableIsHeldFromTheSnapshotsStartSoNothingEmptiesItMeanwhile) {
    REQUIRE_SERVER();
    Several s;
    s.db.exec(QStringLiteral("CREATE TABLE a AS SELECT seq AS id FROM seq_1_to_20000"));
    s.db.exec(QStringLiteral("CREATE TABLE b AS SELECT seq AS id FROM seq_1_to_100"));
    s.add(QStringLiteral("a"));
    s.add(QStringLiteral("b"));
    QStringList refused;
    s.observer.onProgress = [&](long long rows) {
        if (rows < 1024 || !refused.isEmpty()) return;
        db::Connection c;
        c.open(s.db.login());
        c.Execute(QStringLiteral("SET SESSION lock_wait_timeout = 1"));
        for (const char* sql : {"TRUNCATE b", "ALTER TABLE b ADD COLUMN x INT", "DROP TABLE b"}) {
            try {
                c.Execute(QLatin1String(sql));
                refused << QStringLiteral("ran: ") + QLatin1String(sql);
            } catch (const core::Failure& f) {
                refused << f.description();
            }
        }
    };
    const exporter::Outcome outcome = s.run();
    ASSERT_EQ(refused.size(), 3);
    for (const QString& r : refused)
        EXPECT_EQ(r, QStringLiteral("Lock wait timeout exceeded; try restarting transaction"));
    EXPECT_FALSE(outcome.failed());
    EXPECT_EQ(s.file(QStringLiteral("b")).count("\r\n"), 101);
}
