// The link to the server cut or stalled at chosen byte offsets of the
// server's stream, through a loopback proxy.
#include "faults/FaultCheck.h"
#include "support/FaultProxy.h"
#include "support/TestServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using faults::Expectation;
using faults::ToolRun;
using testsupport::FaultProxy;
using testsupport::TempPath;

namespace {

// Written into the target before each faulty run, so any run that did not complete must hand back
// exactly these bytes.
const QByteArray kOld = "the old file\r\nkeep me\r\n";
// The proxy stands between a plain-text client and the server, so the
// stream has the same bytes every time.
const QStringList kPlain{"--ssl-mode", "disabled"};

// A small table of a few awkward values; returns the export's bytes.
QByteArray smallTable(testsupport::ScratchDatabase& db) {
    db.exec(QStringLiteral("CREATE TABLE t (id INT, name VARCHAR(20))"));
    db.exec(QStringLiteral("INSERT INTO t VALUES (1, 'Ann'), (2, NULL), (3, 'Bo, Jr.'), (4, '')"));
    // NULL and the empty string both come out as empty fields, and the comma in 'Bo, Jr.' is
    // written without quotes.
    return "id,name\r\n1,Ann\r\n2,\r\n3,Bo, Jr.\r\n4,\r\n";
}

// The whole stream of one complete export, as the proxy counts it.
qint64 streamLength(const QString& base, const QString& database, const QString& table, const QByteArray& complete,
                    const QStringList& link = kPlain) {
    // With no fault set, the proxy passes the whole stream, and the bytes it counts set how many
    // cut offsets the callers try.
    FaultProxy measure(testsupport::serverPort());
    const ToolRun tool(base, measure.port(), database, table);
    const faults::Result r = tool.run(link);
    EXPECT_EQ(r.file, complete) << r.err.toStdString();
    // The measuring run must itself succeed, or the length would be that of a broken stream.
    EXPECT_TRUE(r.status.exited && r.status.code == 0) << r.status.describe() << r.err.toStdString();
    return measure.bytesFromServer();
}

}  // namespace

TEST(Cut, AtEveryByteOfASmallTablesStream) {
    REQUIRE_SERVER();
    testsupport::ScratchDatabase db;
    const QByteArray complete = smallTable(db);
    QTemporaryDir dir;

    // Each worker has its own proxy and folder; the offsets are dealt out.
    constexpr int kWorkers = 3;
    const qint64 length = streamLength(dir.filePath("measure"), db.name(), "t", complete);
    ASSERT_GT(length, 200);
    // Each post-increment gives one offset to exactly one worker, so every offset from 0 to length
    // is tried once with no lock.
    std::atomic<qint64> next{0};
    std::mutex lock;
    std::vector<std::string> wrong;
    std::vector<std::thread> workers;
    std::atomic<int> completedRuns{0};
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            FaultProxy proxy(testsupport::serverPort());
            // The bound includes length itself: a cut after the last byte, where the export should
            // complete.
            for (qint64 at = next++; at <= length; at = next++) {
                // Both temporary-file paths, taking turns.
                const TempPath path = at % 2 ? TempPath::Named : TempPath::Unnamed;
                // Each worker reuses its own folder from run to run; writeOld puts the old bytes
                // back before every run.
                ToolRun tool(dir.filePath(QStringLiteral("w%1").arg(w)), proxy.port(), db.name(), "t", path);
                tool.writeOld(kOld);
                // The worker's one proxy is re-armed with the next offset before each run.
                proxy.setFault(FaultProxy::Fault::Cut, at);
                const faults::Result r = tool.run(kPlain);
                // Counted only for the printed line and the final check.
                if (r.status.exited && r.status.code == 0) ++completedRuns;
                const std::string verdict =
                    faults::judge("cut at byte " + std::to_string(at) + " of " + std::to_string(length) + " (" +
                                      tempPathName(path) + ")",
                                  r, {.complete = complete, .old = kOld});
                // Verdicts are gathered under the mutex and reported from the main thread after
                // every worker has joined.
                if (!verdict.empty()) {
                    std::lock_guard guard(lock);
                    wrong.push_back(verdict);
                }
            }
        });
    }
    for (std::thread& t : workers) t.join();
    std::printf("%lld cut offsets, %d completed\n", static_cast<long long>(length + 1), completedRuns.load());
    for (const std::string& w : wrong) ADD_FAILURE() << w;
    // The run cut at offset length lets the whole stream through, so at least one run must
    // complete.
    EXPECT_GE(completedRuns.load(), 1);  // at least the cut after the last byte
}

TEST(Cut, DeepIntoAMillionRowStream) {
    REQUIRE_SERVER();
    testsupport::ScratchDatabase db;
    constexpr int kRows = 1'000'000;
    db.exec(QStringLiteral("CREATE TABLE big AS SELECT seq AS id, CONCAT('row ', seq) AS v FROM seq_1_to_%1").arg(kRows));
    QByteArray complete = "id,v\r\n";
    // The longest row, "1000000,row 1000000\r\n", is 21 bytes, so 24 per row covers every row.
    complete.reserve(24 * kRows);
    for (int i = 1; i <= kRows; ++i) {
        const QByteArray n = QByteArray::number(i);
        complete += n + ",row " + n + "\r\n";
    }
    QTemporaryDir dir;
    const qint64 length = streamLength(dir.filePath("measure"), db.name(), "big", complete);
    // Besides every byte of the file, the stream carries the protocol's framing and the login, so
    // it must be longer.
    ASSERT_GT(length, static_cast<qint64>(complete.size()));

    FaultProxy proxy(testsupport::serverPort());
    int run = 0;
    // Offsets spread through the stream, plus two near its end: 64 bytes short, and only the last
    // byte missing.
    for (const qint64 at : {length / 10, length / 3, length / 2, length * 9 / 10, length - 64, length - 1}) {
        // The first run (run 0) uses the unnamed path; the folder takes the already incremented
        // number, r1 to r6.
        const TempPath path = run++ % 2 ? TempPath::Named : TempPath::Unnamed;
        ToolRun tool(dir.filePath(QStringLiteral("r%1").arg(run)), proxy.port(), db.name(), "big", path);
        tool.writeOld(kOld);
        proxy.setFault(FaultProxy::Fault::Cut, at);
        const faults::Result r = tool.run(kPlain);
        // judge() returns an empty string for a sound run, so any failure prints the whole
        // verdict.
        EXPECT_EQ(faults::judge("cut at byte " + std::to_string(at) + " of " + std::to_string(length) + " (" +
                                    tempPathName(path) + ")",
                                r, {.complete = complete, .old = kOld}),
                  "");
    }
}

TEST(Cut, ListenerThatNeverAnswersAndALinkThatStalls) {
    REQUIRE_SERVER();
    testsupport::ScratchDatabase db;
    // 20000 rows of 200-byte padding give about 4 MB of rows, so the 2 MB stall falls midway
    // through.
    db.exec(QStringLiteral("CREATE TABLE t AS SELECT seq AS id, REPEAT('x', 200) AS pad FROM seq_1_to_20000"));
    QTemporaryDir dir;
    for (const TempPath path : {TempPath::Unnamed, TempPath::Named}) {
        // Stalled at offset 0: the tool connects but nothing from the server gets through.
        FaultProxy silent(testsupport::serverPort(), FaultProxy::Fault::Stall, 0);
        ToolRun tool(dir.filePath(QStringLiteral("silent-%1").arg(tempPathName(path))), silent.port(), db.name(), "t",
                     path);
        tool.writeOld(kOld);
        // Must fail with exit status 1 within the one-second connect timeout, never complete, and
        // keep the old file.
        faults::Result r = tool.run(kPlain + QStringList{"--connect-timeout", "1"});
        EXPECT_EQ(faults::judge(std::string("a listener that never answers (") + tempPathName(path) + ")", r,
                                {.old = kOld, .failureExit = 1, .mayComplete = false}),
                  "");

        // Stalled with about 2 MB on the way: the temporary file holds rows already.
        FaultProxy stall(testsupport::serverPort(), FaultProxy::Fault::Stall, 2'000'000);
        ToolRun stalled(dir.filePath(QStringLiteral("stall-%1").arg(tempPathName(path))), stall.port(), db.name(), "t",
                        path);
        stalled.writeOld(kOld);
        // With rows already sent, only the one-second read timeout can end the run, which must
        // still fail cleanly.
        r = stalled.run(kPlain + QStringList{"--read-timeout", "1"});
        EXPECT_EQ(faults::judge(std::string("a link stalled half-way (") + tempPathName(path) + ")", r,
                                {.old = kOld, .failureExit = 1, .mayComplete = false}),
                  "");
    }
}

TEST(Cut, EncryptedLinkAtSpreadOffsets) {
    REQUIRE_SERVER();
    testsupport::ScratchDatabase db;
    const QByteArray complete = smallTable(db);
    const QStringList tls{"--ssl-mode", "required"};
    QTemporaryDir dir;
    const qint64 length = streamLength(dir.filePath("measure"), db.name(), "t", complete, tls);
    ASSERT_GT(length, 1000);  // certificates and all

    // Inside the handshake, the login and the rows: every record is sealed,
    // so a cut anywhere must be a failure and never a short file.
    FaultProxy proxy(testsupport::serverPort());
    constexpr int kCuts = 24;
    for (int i = 0; i < kCuts; ++i) {
        // For example, with a length of 3000 and i = 5 the cut is at 625 + 5 = 630; adding i % 7
        // moves the cuts off an even grid, and i = 0 cuts before the first byte.
        const qint64 at = length * i / kCuts + i % 7;
        const TempPath path = i % 2 ? TempPath::Named : TempPath::Unnamed;
        ToolRun tool(dir.filePath(QStringLiteral("c%1").arg(i)), proxy.port(), db.name(), "t", path);
        tool.writeOld(kOld);
        proxy.setFault(FaultProxy::Fault::Cut, at);
        EXPECT_EQ(faults::judge("encrypted link cut at byte " + std::to_string(at) + " of " + std::to_string(length) +
                                    " (" + tempPathName(path) + ")",
                                tool.run(tls), {.complete = complete, .old = kOld}),
                  "");
    }
}
