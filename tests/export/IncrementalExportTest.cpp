#include "db/Connection.h"
#include "db/RecordSet.h"
#include "export/ExportFixture.h"
#include "export/ServerTools.h"
#include "platform/FileLock.h"
#include "support/Waiting.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <set>
#include <thread>

using testsupport::readAll;
using testsupport::ScratchDatabase;

namespace {

// Runs of `stavrix-export --incremental ts` of the table `ev` into one folder.
class Runs {
public:
    explicit Runs(const ScratchDatabase& db) : db_(db) {
        testsupport::writeFile(dir_.filePath(QStringLiteral("pw")), db.login().password.toUtf8());
    }

    testsupport::Ran run(const QStringList& more = {}) const {
        const db::ConnectionParams s = db_.login();
        return testsupport::run(QStringLiteral(STAVRIX_EXPORT_BIN),
                                QStringList{"--server", s.server, "--port", s.port, "--user", s.user,
                                            "--password-file", dir_.filePath("pw"), "--database", db_.name(),
                                            "--table", "ev", "--column", "id", "--column", "v", "--column", "ts",
                                            "--no-header", "--quiet", "--incremental", "ts", "--output",
                                            dir_.filePath("ev.csv")} +
                                    more,
                                {}, dir_.path());
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Every run's lines, in the order of the runs.
    QList<QByteArray> lines() const {
        QList<QByteArray> all;
        for (const QString& f : QDir(dir_.path()).entryList({"ev.run-*.csv"}, QDir::Files, QDir::Name))
            for (const QByteArray& line : readAll(dir_.filePath(f)).split('\n'))
                if (!line.isEmpty()) all << line.trimmed();
        return all;
    }
    QJsonObject state() const { return QJsonDocument::fromJson(readAll(path("ev.csv.state"))).object(); }

private:
    const ScratchDatabase& db_;
    QTemporaryDir dir_;
};

void makeEvents(ScratchDatabase& db) {
    db.exec(QStringLiteral("CREATE TABLE ev (id INT AUTO_INCREMENT PRIMARY KEY, v VARCHAR(20), ts TIMESTAMP(6) NOT "
                           "NULL DEFAULT CURRENT_TIMESTAMP(6) ON UPDATE CURRENT_TIMESTAMP(6), KEY (ts))"));
}

// The table's rows as the runs write them.
std::set<QByteArray> tableLines(const ScratchDatabase& db) {
    db::Connection c;
    c.open(db.login());
    db::RecordSet rs;
    rs.Open(QStringLiteral("SELECT CONCAT_WS(',', id, v, ts) FROM ev"), c);
    std::set<QByteArray> lines;
    for (; !rs.Eof(); rs.MoveNext()) lines.insert(rs.value(0).toString().toUtf8());
    return lines;
}

// Runs until one's bound is past every row of the table, as it is as soon
// as no transaction of the server's other users (other tests) that may
// still write is open: they hold the bound back, losing nothing.
void runUntilPast(const Runs& runs, const ScratchDatabase& db) {
    db::Connection c;
    c.open(db.login());
    db::RecordSet newest;
    newest.Open(QStringLiteral("SELECT DATE_FORMAT(CONVERT_TZ(MAX(ts), @@session.time_zone, '+00:00'), "
                               "'%Y-%m-%d %H:%i:%s.%f') FROM ev"),
                c);
    const QString last = newest.value(0).toString();
    EXPECT_TRUE(testsupport::waitUntil([&] {
        EXPECT_EQ(runs.run().exitCode, 0);
        return runs.state().value("next_from").toString() > last;
    }, std::chrono::seconds(60)));
}

}  // namespace

// Each run writes the rows written since the one before into its own
// file, and rows that share the last bound's very value come in the next
// run, once.
TEST(IncrementalExport, EachRunWritesTheNewRowsOnceTiesAtTheBoundIncluded) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeEvents(db);
    db.exec(QStringLiteral("INSERT INTO ev (v) SELECT CONCAT('first ', seq) FROM seq_1_to_5"));
    Runs runs(db);
    runUntilPast(runs, db);
    EXPECT_EQ(runs.lines().size(), 5);
    const QString bound = runs.state().value("next_from").toString();
    // Rows at exactly the bound (as a server-set time may be), an update and a new row.
    db.exec(QStringLiteral("INSERT INTO ev (v, ts) SELECT CONCAT('tie ', seq), '%1' FROM seq_1_to_40").arg(bound));
    db.exec(QStringLiteral("UPDATE ev SET v = 'changed' WHERE id = 2"));
    const testsupport::Ran second = runs.run();
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    const testsupport::Ran third = runs.run();
    ASSERT_EQ(third.exitCode, 0) << third.err.toStdString();
    runUntilPast(runs, db);
    const int done = runs.state().value("runs").toInt();
    EXPECT_TRUE(QFile::exists(runs.path(QStringLiteral("ev.run-%1.csv").arg(done, 6, 10, QLatin1Char('0')))));
    const QList<QByteArray> lines = runs.lines();
    EXPECT_EQ(lines.size(), 5 + 40 + 1);
    EXPECT_EQ(std::set<QByteArray>(lines.begin(), lines.end()).size(), std::size_t(lines.size())) << "a row twice";
}

// A transaction open while a run starts commits its row afterwards, with a
// time from before the run or an id below one committed meanwhile: the row
// still comes, in a later run, once, and so does the one after it.
TEST(IncrementalExport, ARowCommittedAfterARunStartedComesInALaterRunOnce) {
    REQUIRE_SERVER();
    for (const QString column : {QStringLiteral("ts"), QStringLiteral("id")}) {
        SCOPED_TRACE(column.toStdString());
        ScratchDatabase db;
        makeEvents(db);
        db.exec(QStringLiteral("INSERT INTO ev (v) SELECT CONCAT('first ', seq) FROM seq_1_to_3"));
        db::Connection late;
        late.open(db.login());
        late.Execute(QStringLiteral("START TRANSACTION"));
        late.Execute(QStringLiteral("INSERT INTO ev (v) VALUES ('late')"));  // id 4
        db.exec(QStringLiteral("INSERT INTO ev (v) VALUES ('after')"));      // id 5, committed
        // The run starts well after the row's time, as after a long transaction.
        db::RecordSet written;
        written.Open(QStringLiteral("SELECT ts + INTERVAL 2 SECOND FROM ev WHERE v = 'late'"), late);
        const QString past = written.value(0).toString();
        written.Close();
        ASSERT_TRUE(column == QLatin1String("id") || testsupport::waitUntil([&] {
            db::RecordSet now;
            now.Open(QStringLiteral("SELECT NOW(6) > '%1'").arg(past), late);
            return now.value(0).toInt() == 1;
        }));
        Runs runs(db);
        const QStringList by{"--incremental", column};
        ASSERT_EQ(runs.run(by).exitCode, 0);
        if (column == QLatin1String("id")) {
            EXPECT_EQ(runs.state().value("next_from").toString(), QStringLiteral("4"));
            EXPECT_EQ(runs.lines().size(), 3);
        }
        late.Execute(QStringLiteral("COMMIT"));
        if (column == QLatin1String("id"))
            ASSERT_EQ(runs.run(by).exitCode, 0);
        else
            runUntilPast(runs, db);
        const QList<QByteArray> lines = runs.lines();
        ASSERT_EQ(lines.size(), 5);
        EXPECT_EQ(std::set<QByteArray>(lines.begin(), lines.end()).size(), 5u);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) { return l.contains(",late,"); }), 1);
        if (column == QLatin1String("id")) {
            EXPECT_TRUE(lines[3].startsWith("4,late,") && lines[4].startsWith("5,after,")) << lines[3].toStdString();
        }
    }
}

// Writers inserting and updating all along: the runs together hold every
// row's last version, and no version twice.
TEST(IncrementalExport, RunsBesideBusyWritersLoseNoRowAndRepeatNone) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeEvents(db);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        db::Connection c;
        c.open(db.login());
        for (int n = 1; !stop; ++n) {
            c.Execute(QStringLiteral("START TRANSACTION"));
            c.Execute(QStringLiteral("INSERT INTO ev (v) VALUES ('n%1')").arg(n));
            if (n > 3) c.Execute(QStringLiteral("UPDATE ev SET v = 'u%1' WHERE id = %2").arg(n).arg(n / 2));
            c.Execute(QStringLiteral("COMMIT"));
        }
    });
    Runs runs(db);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(runs.run().exitCode, 0);
    stop = true;
    writer.join();
    runUntilPast(runs, db);
    const QList<QByteArray> lines = runs.lines();
    const std::set<QByteArray> written(lines.begin(), lines.end());
    EXPECT_EQ(written.size(), std::size_t(lines.size())) << "a version written twice";
    std::set<QByteArray> lost;
    for (const QByteArray& row : tableLines(db))
        if (!written.count(row)) lost.insert(row);
    EXPECT_EQ(lost, std::set<QByteArray>());
    EXPECT_GT(tableLines(db).size(), 20u) << "the writer did not write";
}

// What the state file cannot answer for: one line, nothing exported, the
// state as it was.
TEST(IncrementalExport, AStateFileOfAnotherTableBrokenNewerOrInUseStopsTheRun) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeEvents(db);
    db.exec(QStringLiteral("CREATE TABLE plain (id INT PRIMARY KEY, d DATETIME)"));
    Runs runs(db);
    const QString state = runs.path("ev.csv.state");
    const struct {
        QByteArray content;
        QString line;
    } cases[] = {
        {"{ not json", "The state file " + state + " is not an incremental export's state."},
        {R"({"format": 1, "database": "x", "table": "ev", "column": "ts", "runs": 1, "next_from": ""})",
         "The state file " + state + " follows ts of the table ev in x, not ts of ev in " + db.name() + "."},
        {R"({"format": 1, "database": "d", "table": "ev", "column": "ts", "runs": 1, "next_from": "1' OR '1"})",
         "The state file " + state + " is not an incremental export's state."},
        {R"({"format": 2, "table": "ev"})", "The state file " + state + " was written by a newer version of the program."},
    };
    for (const auto& c : cases) {
        testsupport::writeFile(state, c.content);
        const testsupport::Ran r = runs.run();
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "stavrix-export: " + c.line.toUtf8() + "\n");
        EXPECT_EQ(readAll(state), c.content);
    }
    QFile::remove(state);
    {
        platform::FileLock held;
        QString error;
        ASSERT_TRUE(held.take(state, error)) << error.toStdString();
        const testsupport::Ran r = runs.run();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "stavrix-export: Another export holds the state file " + state.toUtf8() +
                             "; this run waits for the next.\n");
    }
    EXPECT_EQ(runs.lines(), QList<QByteArray>());
    EXPECT_EQ(runs.run({"--table", "plain"}).exitCode, 2) << "two tables";
    db.exec(QStringLiteral("ALTER TABLE ev ADD COLUMN d DATETIME"));
    const testsupport::Ran datetime = runs.run({"--incremental", "d"});
    EXPECT_NE(datetime.exitCode, 0);
    EXPECT_TRUE(datetime.err.contains("is a DATETIME: an incremental export follows a TIMESTAMP")) << datetime.err.toStdString();
}
