/*
 * Tests of the export job run in the same process against a scratch database. Each case builds a
 * JobRun: one request that reads a table or view into output.txt, a file that starts out holding
 * "old file". The case runs an Export with a recording observer and checks the Outcome, the file's
 * bytes and the folder listing. Failures before the first row must leave the old file and no
 * temporary file, whether the server raises an error, a KILL QUERY interrupts the query, or a
 * FaultProxy cuts the link. A success replaces the file and counts its rows and bytes. Cancel is
 * tried from another thread, from inside the progress report, while connecting, before the start,
 * and when the server can no longer be reached.
 */
#include "db/ConnectionParams.h"
#include "db/RecordSet.h"
#include "export/engine/Export.h"
#include "export/engine/Plan.h"
#include "export/ExportFixture.h"
#include "support/ServerStatements.h"
#include "support/FaultProxy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

using exporter::Export;
using exporter::Outcome;
using exporter::ExportRequest;
using testsupport::FaultProxy;
using testsupport::readAll;
using testsupport::writeFile;

using testsupport::waitUntil;

namespace {

using Observer = testsupport::RecordingObserver;

// An export's request against a scratch database, writing into a folder
// that starts with an old output file.
struct JobRun {
    testsupport::ScratchDatabase db;
    QTemporaryDir dir;
    // Holds exactly one item after construction; table() and outputPath() edit that item in place,
    // so later runs see the changes.
    ExportRequest request;
    // Collects the job's warnings; a test may set onProgress on it before running.
    Observer observer;

    // Copies the scratch database's login into the request field by field, adds the single item,
    // and seeds the output with "old file" so a kept file can be told apart from a replaced one.
    JobRun() {
        const db::ConnectionParams login = db.login();
        request.connection.server = login.server;
        request.connection.user = login.user;
        request.connection.password = login.password;
        request.connection.database = login.database;
        request.connection.port = login.port;
        // The source starts as an empty TableSource; each test names its table through table()
        // afterwards.
        request.items.push_back({exporter::TableSource{}, dir.filePath(QStringLiteral("output.txt"))});
        writeFile(outputPath(), "old file");
    }
    // std::get throws if the first item's source is not a TableSource; the constructor always
    // makes it one.
    exporter::TableSource& table() { return std::get<exporter::TableSource>(request.items.front().source); }
    QString& outputPath() { return request.items.front().outputPath; }
    // Builds a new Export from the request as it stands now, so edits made since the last run take
    // effect.
    Outcome run() { return Export(request).run(observer); }
    // Reads whatever path the first item currently names, not necessarily output.txt.
    QByteArray output() const { return readAll(request.items.front().outputPath); }
    // Everything in the folder: the output file and nothing else.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

// The failure that leaves the old file: the query's, as the server says it,
// before any row; no temporary file.
void expectOldFileKept(const JobRun& r, const Outcome& outcome, const QString& message) {
    // An ASSERT, so the checks below that dereference fault never run when there is no fault.
    ASSERT_TRUE(outcome.fault.has_value());
    EXPECT_EQ(testsupport::phaseName(outcome), QStringLiteral("query"));
    EXPECT_EQ(outcome.fault->kind(), core::ErrorKind::Server);
    // Checked by prefix because the server's text may carry more after the message; the full
    // description is printed when the check fails.
    EXPECT_TRUE(outcome.fault->description.startsWith(message)) << outcome.fault->description.toStdString();
    EXPECT_EQ(r.output(), QByteArray("old file"));
    // A listing of only output.txt shows that no temporary file was left behind.
    EXPECT_EQ(r.files(), QStringList{QStringLiteral("output.txt")});
    EXPECT_FALSE(outcome.replaced);
    EXPECT_FALSE(outcome.cancelled);
}

// Opens its own connection to the named database for one statement, apart from the job's
// connection, so it can be called from a helper thread while the job runs.
void execAs(const QString& database, const QString& sql) {
    db::Connection c;
    c.open(testsupport::login(database));
    c.Execute(sql);
}

}  // namespace

TEST(ExportJob, FirstRowFailuresKeepTheOldFile) {
    REQUIRE_SERVER();
    {
        SCOPED_TRACE("a function that raises an error on the first row of a view");
        JobRun r;
        r.db.exec(QStringLiteral("CREATE TABLE people (id INT)"));
        r.db.exec(QStringLiteral("INSERT INTO people VALUES (1), (2)"));
        // refuse raises SQLSTATE 45000 only for x = 1, so the view fails while the server computes
        // the row with id 1.
        r.db.exec(QStringLiteral("CREATE FUNCTION refuse(x INT) RETURNS INT DETERMINISTIC BEGIN "
                                 "IF x = 1 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'row 1 refused'; END IF; "
                                 "RETURN x; END"));
        r.db.exec(QStringLiteral("CREATE VIEW refusing AS SELECT id, refuse(id) AS r FROM people"));
        r.table().table = QStringLiteral("refusing");
        expectOldFileKept(r, r.run(), QStringLiteral("row 1 refused"));
    }
    {
        SCOPED_TRACE("KILL QUERY while the server sorts a view before its first row");
        JobRun r;
        // About three seconds of sorting: each sort key sleeps.
        r.db.exec(QStringLiteral("CREATE VIEW sorted AS SELECT seq AS id FROM seq_1_to_30 ORDER BY SLEEP(0.1) + seq"));
        r.table().table = QStringLiteral("sorted");
        const QString database = r.db.name();
        // Waits until the job's statement shows on the server, then kills only that query; when
        // waitForStatement returns 0 nothing is killed and the checks below fail.
        std::thread killer([database] {
            if (const long long id = testsupport::waitForStatement(database, QStringLiteral("FROM `sorted`")))
                execAs(database, QStringLiteral("KILL QUERY %1").arg(id));
        });
        const Outcome outcome = r.run();
        // Joined before any check, so the kill has either happened or been skipped for good.
        killer.join();
        expectOldFileKept(r, outcome, QStringLiteral("Query execution was interrupted"));
    }
    {
        SCOPED_TRACE("the link cut inside the first row, after the column definitions");
        JobRun r;
        r.db.exec(QStringLiteral("CREATE TABLE wide (id INT, v LONGTEXT)"));
        r.db.exec(QStringLiteral("INSERT INTO wide VALUES (1, REPEAT('x', 100000))"));
        r.table().table = QStringLiteral("wide");
        r.request.connection.link.sslMode = db::SslMode::Disabled;  // plain, so the byte counts repeat
        // The proxy forwards between job and server and counts the bytes the server sends.
        FaultProxy proxy(testsupport::serverPort());
        r.request.connection.port = QString::number(proxy.port());
        // A first, whole run into measure.txt gives the byte count of a complete answer from the
        // server.
        r.outputPath() = r.dir.filePath(QStringLiteral("measure.txt"));
        ASSERT_TRUE(r.run().replaced);
        const qint64 whole = proxy.bytesFromServer();
        // The measuring file is removed so that the folder again holds only output.txt for the
        // checks.
        QFile::remove(r.outputPath());
        r.outputPath() = r.dir.filePath(QStringLiteral("output.txt"));

        // The one row carries 100000 'x' bytes at the end of the answer, so cutting 60000 bytes
        // before the measured total, at whole - 60000, ends the link inside that row's value,
        // after the column definitions.
        proxy.setFault(FaultProxy::Fault::Cut, whole - 60000);
        expectOldFileKept(r, r.run(), QStringLiteral("Lost connection"));
    }
}

TEST(ExportJob, OutcomeCountsWhatWasWrittenAndNamesAreQuotedOnce) {
    REQUIRE_SERVER();
    JobRun r;
    // Backticks in names are doubled inside SQL: the table is really odd`table and the column
    // na`me.
    r.db.exec(QStringLiteral("CREATE TABLE `odd``table` (id INT, `na``me` VARCHAR(10), other INT)"));
    r.db.exec(QStringLiteral("INSERT INTO `odd``table` VALUES (1, 'Ann', 7), (2, NULL, 8), (3, 'Bo', 9)"));
    r.table().table = QStringLiteral("odd`table");
    // Names are given raw; sourceQuery quotes each one once, doubling the backtick, while the
    // WHERE text is passed through unchanged.
    r.table().columns = QStringList{QStringLiteral("na`me"), QStringLiteral("id")};
    r.table().where = QStringLiteral("id > 1");
    EXPECT_EQ(exporter::sourceQuery(r.request.items.front().source), QStringLiteral("SELECT `na``me`, `id` FROM `odd``table` WHERE id > 1"));

    Outcome outcome = r.run();
    // The header uses the raw names, NULL becomes an empty field, lines end in CRLF, and only ids
    // 2 and 3 pass id > 1.
    const QByteArray expected("na`me,id\r\n,2\r\nBo,3\r\n");
    EXPECT_EQ(r.output(), expected);
    EXPECT_FALSE(outcome.failed());
    EXPECT_EQ(outcome.rows, 2);
    // bytes counts the whole file with its header: 10 + 4 + 6 = 20 bytes, while rows counts 2 and
    // leaves the header out.
    EXPECT_EQ(outcome.bytes, expected.size());
    EXPECT_TRUE(outcome.replaced);
    EXPECT_FALSE(outcome.cancelled);

    // No columns: every column in table order; the job reads its own copy.
    r.table().columns.clear();
    r.table().where.clear();
    Export job(r.request);
    // Renamed after the Export was built, yet the run still reads odd`table, which shows the job
    // keeps its own copy of the request.
    r.table().table = QStringLiteral("gone");
    outcome = job.run(r.observer);
    EXPECT_EQ(r.output(), QByteArray("id,na`me,other\r\n1,Ann,7\r\n2,,8\r\n3,Bo,9\r\n"));
    EXPECT_EQ(outcome.rows, 3);

    // A failure is told and the old file stays.
    r.table().where = QStringLiteral("no_such_column = 1");
    r.table().table = QStringLiteral("odd`table");
    outcome = r.run();
    EXPECT_EQ(testsupport::phaseName(outcome), QStringLiteral("query"));
    EXPECT_FALSE(outcome.replaced);
    // The file is still the one written by the previous run.
    EXPECT_EQ(r.output(), QByteArray("id,na`me,other\r\n1,Ann,7\r\n2,,8\r\n3,Bo,9\r\n"));
}

// Cancelled, the job reports nothing and leaves the old file and no
// temporary file. How long it took is kept in the test's record; each test
// shows by a condition that it did not wait for the work to end.
void expectCancelledCleanly(JobRun& r, Export& job, const Outcome& outcome, qint64 msAfterCancel) {
    ::testing::Test::RecordProperty("ms_after_cancel", static_cast<int>(msAfterCancel));
    // A cancel counts as neither success nor failure: no replacement and no fault.
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(outcome.replaced);
    // The streamed description is built only when this check fails.
    EXPECT_FALSE(outcome.failed()) << outcome.fault->description.toStdString();
    EXPECT_EQ(r.output(), QByteArray("old file"));
    EXPECT_EQ(r.files(), QStringList{QStringLiteral("output.txt")});
    job.cancel();  // after the end: nothing happens
}

TEST(ExportJob, CancelWhileTheServerWorksOnTheFirstRowStopsTheServerToo) {
    REQUIRE_SERVER();
    JobRun r;
    // Every row sleeps 30 seconds, so the server is still working on the first row when the cancel
    // comes.
    r.db.exec(QStringLiteral("CREATE VIEW sleepy AS SELECT 1 AS id, SLEEP(30) AS s"));
    r.table().table = QStringLiteral("sleepy");
    Export job(r.request);
    QElapsedTimer sinceCancel;
    // Atomic because it is written by the canceller thread and read by this thread.
    std::atomic<long long> statement{0};
    const QString database = r.db.name();
    std::thread canceller([&] {
        statement = testsupport::waitForStatement(database, QStringLiteral("FROM `sleepy`"));
        if (statement != 0) {
            // Started right before cancel, so ms measures from cancel to the return of run.
            sinceCancel.start();
            job.cancel();  // from another thread
        }
    });
    const Outcome outcome = job.run(r.observer);
    // -1 when the canceller never cancelled, a case the ASSERT below reports.
    const qint64 ms = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
    canceller.join();
    ASSERT_NE(statement, 0) << "the statement never showed on the server";
    // Back long before the server's thirty seconds, and the server no
    // longer works on the statement either: its locks are free.
    EXPECT_LT(ms, 10000);
    // Polls until the statement is gone from the server's list, showing that the cancel stopped it
    // there too.
    EXPECT_TRUE(waitUntil([&] { return testsupport::runningStatement(database, QStringLiteral("FROM `sleepy`")) == 0; }));
    // No warnings: the stop reached the server.
    EXPECT_TRUE(r.observer.warnings.isEmpty()) << r.observer.warnings.join(QLatin1Char('\n')).toStdString();
    expectCancelledCleanly(r, job, outcome, ms);
}

TEST(ExportJob, CancelWhileRowsStreamFromInsideTheProgressReport) {
    REQUIRE_SERVER();
    JobRun r;
    // 100000 rows, each padded to 400 bytes and sleeping 0.5 ms, so rows are still streaming when
    // the cancel comes.
    r.db.exec(QStringLiteral("CREATE VIEW slow AS SELECT seq AS id, REPEAT('x', 400) AS pad, SLEEP(0.0005) AS s "
                             "FROM seq_1_to_100000"));
    r.table().table = QStringLiteral("slow");
    Export job(r.request);
    QElapsedTimer sinceCancel;
    // Cancels from inside the job's own progress call once 2048 rows are reported; the isValid
    // check makes it cancel only once.
    r.observer.onProgress = [&](long long rows) {
        if (rows >= 2048 && !sinceCancel.isValid()) {
            sinceCancel.start();
            job.cancel();
        }
    };
    const Outcome outcome = job.run(r.observer);
    ASSERT_TRUE(sinceCancel.isValid()) << "no progress was shown";
    expectCancelledCleanly(r, job, outcome, sinceCancel.elapsed());
}

TEST(ExportJob, CancelWhileConnectingAndBeforeTheStart) {
    REQUIRE_SERVER();
    JobRun r;
    r.table().table = QStringLiteral("t");
    // Stall at 0 bytes: the proxy accepts the connection and forwards nothing, so the job's
    // connect hangs.
    auto silent = std::make_unique<FaultProxy>(testsupport::serverPort(), FaultProxy::Fault::Stall, 0);  // accepts, never answers
    r.request.connection.port = QString::number(silent->port());
    {
        Export job(r.request);
        QElapsedTimer sinceCancel;
        std::thread poll([&] {
            // When no connection shows, the thread returns without cancelling and the ASSERT below
            // reports it.
            if (!silent->waitForConnections(1)) return;
            sinceCancel.start();
            job.cancel();
        });
        const Outcome outcome = job.run(r.observer);
        poll.join();
        ASSERT_TRUE(sinceCancel.isValid()) << "the job never connected";
        // The connect itself ended: nothing is left waiting on the listener.
        expectCancelledCleanly(r, job, outcome, sinceCancel.elapsed());
        // The connect ended within 2 seconds of the cancel.
        EXPECT_LT(sinceCancel.elapsed(), 2000);
    }
    {
        Export job(r.request);
        // Cancelled before run begins.
        job.cancel();
        // Counted first, so an unchanged count shows that run opened no connection.
        const int before = silent->connections();
        const Outcome outcome = job.run(r.observer);
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_EQ(silent->connections(), before);  // nothing was even tried
        EXPECT_FALSE(outcome.failed());
    }
}

TEST(ExportJob, ACancelThatCannotReachTheServerSaysItsStatementMayRunOn) {
    REQUIRE_SERVER();
    JobRun r;
    r.db.exec(QStringLiteral("CREATE VIEW sleepy AS SELECT 1 AS id, SLEEP(30) AS s"));
    r.table().table = QStringLiteral("sleepy");
    FaultProxy proxy(testsupport::serverPort());
    r.request.connection.port = QString::number(proxy.port());
    r.request.connection.connectTimeout = 2;  // also bounds the connection that would stop the statement
    Export job(r.request);
    long long statement = 0;
    const QString database = r.db.name();
    std::thread canceller([&] {
        statement = testsupport::waitForStatement(database, QStringLiteral("FROM `sleepy`"));
        // From here on the proxy forwards nothing, so the job's attempt to stop the statement on
        // the server cannot reach it.
        proxy.setFault(FaultProxy::Fault::Stall, 0);  // from now on the server cannot be reached
        job.cancel();
    });
    const Outcome outcome = job.run(r.observer);
    canceller.join();
    ASSERT_NE(statement, 0);
    EXPECT_TRUE(outcome.cancelled);
    // Exactly one warning, naming the statement that may still run.
    ASSERT_EQ(r.observer.warnings.size(), 1);
    EXPECT_TRUE(r.observer.warnings[0].startsWith(
        QStringLiteral("The server may still be running the export's statement: ")))
        << r.observer.warnings[0].toStdString();
    EXPECT_EQ(r.output(), QByteArray("old file"));
    // Killed over a direct connection that bypasses the stalled proxy, so the 30-second statement
    // does not outlive the test.
    execAs(database, QStringLiteral("KILL QUERY ") + QString::number(statement));
}
