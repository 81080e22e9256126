/*
 * Tests a table export that reads one table over several server connections at once, against a
 * live scratch database. Most tests build a request with spreadRequest, run it through exportWith
 * or exportBytes with a RecordingObserver, and require the bytes of a several-connection run to
 * equal those of a one-connection run. The observer's warning and wait lines must also match what
 * the export says when it falls back to one connection. Other tests split output into numbered
 * parts, run shards as separate processes, cancel a running export, or drive planChunks and a
 * ChunkQueue directly through planOnly. planOnly counts the statements and rows the chunk planner
 * costs its own connection.
 */
#include "cli/ToolReport.h"
#include "db/Connection.h"
#include "db/RecordSet.h"
#include "export/ExportFixture.h"
#include "export/formats/FileTypes.h"
#include "export/parallel/ChunkReader.h"
#include "export/source/TableKey.h"
#include "export/ServerTools.h"

#include <QDir>
#include <QProcess>

#include <atomic>
#include <thread>

using testsupport::readAll;
using testsupport::RecordingObserver;
using testsupport::ScratchDatabase;

namespace {

// One table's export over `jobs` connections, in chunks of a few rows so
// that even a small table has many.
exporter::ExportRequest spreadRequest(const ScratchDatabase& db, const QString& table, const QString& output,
                                      int jobs) {
    exporter::ExportRequest r;
    // The request logs in with the scratch database's own credentials, so every connection the
    // export opens reaches the same database.
    r.connection = db.login();
    // The request has exactly one item: the named table, with the other two TableSource fields
    // left empty, written to `output`.
    r.items.push_back({exporter::TableSource{table, {}, {}}, output});
    r.spread.jobs = jobs;
    r.spread.chunkBytes = 64;
    r.estimateRows = false;
    return r;
}

// A new Export is built for every call, from the request and testTargets(). The caller's observer
// collects the warnings, waits and progress that tests inspect afterwards.
exporter::Outcome exportWith(const exporter::ExportRequest& request, RecordingObserver& observer) {
    return exporter::Export(request, testTargets()).run(observer);
}

// Records a failed outcome as a non-fatal expectation and still reads the output file, so a
// failing test also reports the bytes. gtest builds the streamed message only when the expectation
// fails, so `fault` is read only for a failed outcome.
QByteArray exportBytes(const exporter::ExportRequest& request, QStringList* warnings = nullptr) {
    RecordingObserver observer;
    const exporter::Outcome o = exportWith(request, observer);
    EXPECT_FALSE(o.failed()) << o.fault->description.toStdString();
    // Warnings are copied out only when the caller passes somewhere to put them; callers that pass
    // nothing ignore them.
    if (warnings) *warnings = observer.warnings;
    // Only the first item's output path is read, matching the single item that spreadRequest
    // builds.
    return readAll(request.items.front().outputPath);
}

// The files of a folder, by name.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

// A file's bytes as its readers see them: gzip and zstd unpacked.
QByteArray plainBytes(const QString& path) {
    // `gzip -dc` and `zstd -dcq` write the unpacked bytes to standard output, which run() hands
    // back in `out`. A path with any other ending is read as it is on disk.
    if (path.endsWith(QLatin1String(".gz"))) return testsupport::run(QStringLiteral("gzip"), {"-dc", path}).out;
    if (path.endsWith(QLatin1String(".zst"))) return testsupport::run(QStringLiteral("zstd"), {"-dcq", path}).out;
    return readAll(path);
}

}  // namespace

// Each table's key type stresses a different ordering: signed and unsigned 64-bit extremes,
// accent- and case-insensitive collations, latin1 Swedish, a three-column key, and keys with
// descending parts. Four connections must reproduce one connection's bytes exactly, and no
// fallback warning may appear.
TEST(ParallelExport, ChunksFollowAnyKeyAndWriteTheBytesOfOneConnection) {
    REQUIRE_SERVER();
    const struct {
        const char* name;
        const char* script;
        // Left null, the first-row check is skipped. It is set only for the descending keys, whose
        // order is easiest to get wrong.
        const char* first = nullptr;  // the first row, where the key's order says
    } tables[] = {
        {"sparse", "CREATE TABLE sparse (k BIGINT PRIMARY KEY, v VARCHAR(10));\n"
                   "INSERT INTO sparse VALUES (-9223372036854775808, 'least'), (9223372036854775807, 'most'), "
                   "(0, 'zero'), (-1, 'minus');\n"
                   "INSERT INTO sparse SELECT CAST(seq * seq * seq * 7919 AS SIGNED) - 250000000000, seq FROM seq_1_to_400;\n"},
        {"unsigned_", "CREATE TABLE unsigned_ (k BIGINT UNSIGNED PRIMARY KEY);\n"
                      "INSERT INTO unsigned_ VALUES (0), (18446744073709551615), (9223372036854775808);\n"
                      "INSERT INTO unsigned_ SELECT seq * 1000003 FROM seq_1_to_300;\n"},
        {"accents", "CREATE TABLE accents (k VARCHAR(20) COLLATE utf8mb4_unicode_ci PRIMARY KEY, n INT);\n"
                    "INSERT INTO accents SELECT CONCAT(ELT(1 + seq % 5, 'É', 'e', 'Ä', 'a', 'ß'), LPAD(seq, 4, '0'), "
                    "IF(seq % 2, 'x', 'X')), seq FROM seq_1_to_400;\n"},
        {"latin", "CREATE TABLE latin (k CHAR(8) CHARACTER SET latin1 COLLATE latin1_swedish_ci NOT NULL, "
                  "UNIQUE KEY (k));\n"
                  "INSERT INTO latin SELECT CONCAT(ELT(1 + seq % 4, 'Å', 'å', 'Ö', 'o'), seq) FROM seq_1_to_300;\n"},
        {"composite", "CREATE TABLE composite (region VARCHAR(8), n INT, d DATE, v INT, PRIMARY KEY (region, n, d));\n"
                      "INSERT INTO composite SELECT ELT(1 + seq % 3, 'north', 'South', 'éast'), seq % 17, "
                      "'2024-01-01' + INTERVAL seq DAY, seq FROM seq_1_to_500;\n"},
        // Descending parts: one connection reads them from their greatest.
        {"falling", "CREATE TABLE falling (id INT, v VARCHAR(10), PRIMARY KEY (id DESC));\n"
                    "INSERT INTO falling SELECT seq, CONCAT('v', seq) FROM seq_1_to_400;\n",
         "400,v400"},
        {"mixed", "CREATE TABLE mixed (a INT, b VARCHAR(8), v INT, PRIMARY KEY (a, b DESC));\n"
                  "INSERT INTO mixed SELECT seq % 7, CONCAT('b', seq), seq FROM seq_1_to_400;\n",
         "0,b98,98"},
    };
    // Every table gets a fresh ScratchDatabase, so the tables cannot affect one another.
    for (const auto& t : tables) {
        ScratchDatabase db;
        testsupport::execScript(db, t.script);
        QTemporaryDir dir;
        const QString table = QString::fromUtf8(t.name);
        // The one-connection run is the reference that the four-connection output is compared with
        // byte for byte.
        const QByteArray one = exportBytes(spreadRequest(db, table, dir.filePath(QStringLiteral("one.txt")), 1));
        QStringList warnings;
        const QByteArray four =
            exportBytes(spreadRequest(db, table, dir.filePath(QStringLiteral("four.txt")), 4), &warnings);
        // The smallest tables hold 300 rows plus a header line, so this guards against an empty or
        // cut-off reference.
        EXPECT_GT(one.count('\n'), 300) << t.name;
        if (t.first) {
            EXPECT_EQ(one.split('\n').value(1), QByteArray(t.first) + '\r') << t.name;
        }
        // Equal bytes mean the chunks were written back in key order with no row lost or repeated
        // at a chunk's edge.
        EXPECT_EQ(four, one) << t.name;
        // An empty warning list shows the table really was read over four connections. The
        // fallbacks tested below each add a line.
        EXPECT_EQ(warnings, QStringList()) << t.name;
    }
}

// Rows the server has read from a table of the login's database, as its
// statistics count them (on while the test runs).
long long rowsReadFrom(db::Connection& c, const QString& table) {
    // IFNULL(MAX(...), 0) yields 0 when the server has no statistics row for the table yet, so the
    // first reading never comes back NULL.
    db::RecordSet rs;
    rs.Open(QStringLiteral("SELECT IFNULL(MAX(ROWS_READ), 0) FROM information_schema.TABLE_STATISTICS WHERE "
                           "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '%1'").arg(table), c);
    return rs.value(0).toLongLong();
}

// An integer key's chunks end where arithmetic says: finding them reads no
// row, so the server reads the table once however many chunks there are,
// and a stretch far denser than the key's start (read in pieces) is still
// written in key order.
TEST(ParallelExport, AnIntegerKeysChunksReadTheTableOnce) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    // 200 keys a billion apart; the last of them is 200000000000.
    db.exec(QStringLiteral("CREATE TABLE skewed (id BIGINT PRIMARY KEY, v VARCHAR(20))"));
    db.exec(QStringLiteral("INSERT INTO skewed SELECT seq * 1000000000, CONCAT('sparse ', seq) FROM seq_1_to_200"));
    // 3000 consecutive keys past 300000000000 form a dense stretch after the sparse ones. A
    // planner that divided the whole key range evenly would put almost all rows into the last few
    // chunks.
    db.exec(QStringLiteral("INSERT INTO skewed SELECT 300000000000 + seq, CONCAT('dense ', seq) FROM seq_1_to_3000"));
    db::Connection c;
    c.open(db.login());
    db::RecordSet was;
    // The global userstat setting is saved first and restored after the run, so the server is left
    // as it was found.
    was.Open(QStringLiteral("SELECT @@GLOBAL.userstat"), c);
    const QString userstat = was.value(0).toString();
    c.Execute(QStringLiteral("SET GLOBAL userstat = 1"));
    QTemporaryDir dir;
    const QByteArray one = exportBytes(spreadRequest(db, QStringLiteral("skewed"), dir.filePath("one.txt"), 1));
    // The baseline is taken after the one-connection run, so `read` counts only the
    // three-connection export and its planning.
    const long long before = rowsReadFrom(c, QStringLiteral("skewed"));
    const QByteArray three = exportBytes(spreadRequest(db, QStringLiteral("skewed"), dir.filePath("three.txt"), 3));
    const long long read = rowsReadFrom(c, QStringLiteral("skewed")) - before;
    c.Execute(QStringLiteral("SET GLOBAL userstat = %1").arg(userstat));
    // 200 + 3000 rows plus the header line make 3201 line ends.
    EXPECT_EQ(one.count('\n'), 3201);
    EXPECT_EQ(three, one);
    // At least the 3200 rows must have been read once. Allowing only 100 more proves the chunk
    // ends were computed, not found by scanning the key.
    EXPECT_GE(read, 3200);
    EXPECT_LE(read, 3300) << "the chunks' ends were found by reading the table";
}

// A writer thread keeps moving 7 from one account to another, each move inside one transaction, so
// the total is 3000 * 100 = 300000 in any committed state. Four connections see that total only if
// they all read the same snapshot.
TEST(ParallelExport, EveryConnectionSeesOneSnapshotWhileMoneyMoves) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    db.exec(QStringLiteral("CREATE TABLE accounts (id INT PRIMARY KEY, balance BIGINT NOT NULL)"));
    db.exec(QStringLiteral("INSERT INTO accounts SELECT seq, 100 FROM seq_1_to_3000"));
    std::atomic<bool> stop{false};
    std::atomic<long long> transfers{0};
    std::thread writer([&] {
        db::Connection c;
        c.open(db.login());
        for (unsigned n = 1; !stop; ++n) {
            // Both ids stay within 1..3000. For n = 1, from = 1 + 7919 % 3000 = 1920 and to = 1 +
            // 104729 % 3000 = 2730.
            const unsigned from = 1 + (n * 7919) % 3000, to = 1 + (n * 104729) % 3000;
            c.Execute(QStringLiteral("START TRANSACTION"));
            c.Execute(QStringLiteral("UPDATE accounts SET balance = balance - 7 WHERE id = %1").arg(from));
            c.Execute(QStringLiteral("UPDATE accounts SET balance = balance + 7 WHERE id = %1").arg(to));
            c.Execute(QStringLiteral("COMMIT"));
            ++transfers;
        }
    });
    // The export starts only once the writer has committed more than 20 transfers, so transfers
    // are known to be running beforehand.
    ASSERT_TRUE(testsupport::waitUntil([&] { return transfers > 20; }));
    QTemporaryDir dir;
    exporter::ExportRequest r = spreadRequest(db, QStringLiteral("accounts"), dir.filePath(QStringLiteral("a.txt")), 4);
    // Without a header every line is a row. Halving chunkBytes to 32 makes more chunks, and so
    // more chances for connections to disagree.
    r.headerLine = false;
    r.spread.chunkBytes = 32;
    // Transfers are counted across the export only, to prove writes happened while the chunks were
    // being read.
    const long long before = transfers;
    const QByteArray bytes = exportBytes(r);
    const long long during = transfers - before;
    stop = true;
    writer.join();
    long long sum = 0;
    int rows = 0;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.isEmpty()) continue;
        // trimmed() drops the '\r' of each "\r\n" line end before the balance column is parsed.
        sum += line.trimmed().split(',').at(1).toLongLong();
        ++rows;
    }
    EXPECT_EQ(rows, 3000);
    // A chunk read from a later state than another chunk could hold only one side of a transfer
    // and shift the sum by 7.
    EXPECT_EQ(sum, 300000);
    // Guards against a vacuous pass in which the writer stalled for the whole export.
    EXPECT_GT(during, 5) << "the money did not move while the export ran";
}

// Each case is a source that cannot be chunked: a table with neither key and duplicate rows, a
// DOUBLE key, a view, a free query, and a login without the right to lock. Each must produce
// exactly one explanatory warning and still write the one-connection bytes.
TEST(ParallelExport, WhatHasNoUsableKeyOrNoLockIsReadOverOneConnectionWithALine) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    testsupport::execScript(db, "CREATE TABLE loose (a INT, b VARCHAR(5));\n"
                                "INSERT INTO loose VALUES (2, 'y'), (1, 'x'), (2, 'y');\n"
                                "CREATE TABLE floats (f DOUBLE PRIMARY KEY);\n"
                                "INSERT INTO floats VALUES (0.1), (0.2);\n"
                                "CREATE TABLE keyed (id INT PRIMARY KEY, v INT);\n"
                                "INSERT INTO keyed SELECT seq, seq FROM seq_1_to_50;\n"
                                "CREATE VIEW seen AS SELECT * FROM keyed;\n");
    QTemporaryDir dir;
    const struct {
        const char* table;
        const char* line;
    } cases[] = {
        {"loose", "The table loose is read over one connection: it has no primary key or unique key."},
        {"floats", "The table floats is read over one connection: its keys are not made of whole NOT NULL columns "
                   "of integers, DECIMAL, DATE, DATETIME, TIME or strings."},
        {"seen", "The table seen is read over one connection: it is a view."},
    };
    for (const auto& c : cases) {
        QStringList warnings;
        const QString table = QString::fromUtf8(c.table);
        // Two jobs are asked for, so the fallback line is expected. The one-connection run below
        // gives the bytes that must match.
        const QByteArray spread = exportBytes(spreadRequest(db, table, dir.filePath(table + "2.txt"), 2), &warnings);
        EXPECT_EQ(warnings, QStringList{QString::fromUtf8(c.line)});
        EXPECT_EQ(spread, exportBytes(spreadRequest(db, table, dir.filePath(table + "1.txt"), 1)));
    }
    // The table name is left empty because the source is replaced by a query, and three jobs are
    // still asked for.
    exporter::ExportRequest query = spreadRequest(db, QString(), dir.filePath(QStringLiteral("q.txt")), 3);
    query.items.front().source = exporter::QuerySource{QStringLiteral("SELECT v FROM keyed WHERE id < 3")};
    QStringList warnings;
    // The header "v" and two rows, each ending in "\r\n", show the query ran in full over the
    // single connection.
    EXPECT_EQ(exportBytes(query, &warnings), QByteArray("v\r\n1\r\n2\r\n"));
    EXPECT_EQ(warnings, QStringList{"The query is read over one connection: chunks follow a table's key, and a "
                                    "query has none."});

    // An account that may read but not take the lock.
    const QString user = QStringLiteral("sel_") + db.name().right(12);
    db.exec(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY 'only-select'").arg(user));
    // SELECT alone is granted on this database, so the login can read the table but cannot take
    // the global read lock.
    db.exec(QStringLiteral("GRANT SELECT ON `%1`.* TO '%2'@'%'").arg(db.name(), user));
    exporter::ExportRequest limited = spreadRequest(db, QStringLiteral("keyed"), dir.filePath(QStringLiteral("k.txt")), 2);
    limited.connection.user = user;
    limited.connection.password = QStringLiteral("only-select");
    const QByteArray bytes = exportBytes(limited, &warnings);
    // The user is dropped before the assertions, because a failing ASSERT_EQ returns at once and
    // would otherwise leave it on the server.
    db.exec(QStringLiteral("DROP USER '%1'@'%'").arg(user));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.front().startsWith(QStringLiteral("Reading over 2 connections needs a moment's global read "
                                                           "lock")))
        << warnings.front().toStdString();
    // The tool says so with its own option.
    EXPECT_TRUE(cli::inToolWords(warnings.front()).startsWith(QStringLiteral("--jobs 2 needs a moment's global read lock")));
    EXPECT_TRUE(warnings.front().endsWith(QStringLiteral("; reading over one connection.")));
    // Even without the lock, the fallback writes exactly what one connection writes.
    EXPECT_EQ(bytes, exportBytes(spreadRequest(db, QStringLiteral("keyed"), dir.filePath(QStringLiteral("k1.txt")), 1)));
}

// A table loaded and not analysed since has no row length in the
// catalogue: its first chunks are sized by rows, and what they hold sizes
// the rest, so it is still read in chunks over every connection.
TEST(ParallelExport, ATableTheCatalogueHasNotMeasuredIsReadInManyChunks) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    // Persistent statistics with automatic recalculation off keep the catalogue from measuring the
    // 30500 rows inserted after the table is created.
    testsupport::execScript(db, "CREATE TABLE fresh (id INT PRIMARY KEY, v VARCHAR(20)) STATS_PERSISTENT = 1 "
                                "STATS_AUTO_RECALC = 0;\n"
                                "INSERT INTO fresh SELECT seq, CONCAT('value ', seq) FROM seq_1_to_30500;\n");
    db::Connection c;
    c.open(db.login());
    // The key statement is sent first and its result is read by readTableKeys on the same
    // connection, so the two calls must run in this order.
    c.send(exporter::tableKeysStatement({QStringLiteral("fresh")}));
    const exporter::KeyChoice choice = exporter::readTableKeys(c, {QStringLiteral("fresh")}).at(QStringLiteral("fresh"));
    ASSERT_TRUE(choice.key);
    // A rowBytes of 0 marks a table without a measured row length. The test needs that state, so
    // it stops if the catalogue has measured the table already.
    ASSERT_EQ(choice.rowBytes, 0.0) << "the catalogue has measured the table already";

    // No output path is given: this half only plans chunks and writes nothing.
    exporter::ExportRequest r = spreadRequest(db, QStringLiteral("fresh"), QString(), 4);
    const auto& source = std::get<exporter::TableSource>(r.items.front().source);
    exporter::KeyRange bounds;
    bounds.key = choice.key->columns();
    // The chunk target is 2 << 20 = 2097152 bytes, and the unmeasured row length is passed
    // through.
    const exporter::ChunkedTable table{r, r.items.front(), exporter::TableQuery(source, QStringLiteral("*")), bounds, {},
                                       std::size_t(2) << 20, choice.rowBytes};
    // Chunks taken as planned and handed back empty: nothing measured.
    exporter::ChunkQueue queue(8);
    // planChunks fills the queue on one thread, and a reader thread takes each range and hands
    // back an empty row set. The main thread drains next() until End, counting chunks; all three
    // must meet for the planner to finish.
    std::thread planner([&] { exporter::planChunks(c, table, queue); });
    std::thread reader([&] {
        std::size_t place = 0;
        exporter::KeyRange range;
        while (queue.take(place, range)) queue.deliver(place, {queue.emptyRows(0), {}});
    });
    std::size_t chunks = 0;
    while (!std::holds_alternative<exporter::ChunkQueue::End>(queue.next())) ++chunks;
    planner.join();
    reader.join();
    // Chunks of 1000 values while nothing is measured, then eight times as
    // many each as the empty chunks handed back say the key is sparse: three
    // at least, however soon they are measured, not one.
    EXPECT_GE(chunks, 3u);

    // Its bytes are those of one connection, without a line; a table of
    // one chunk says it is read over one connection.
    QTemporaryDir dir;
    exporter::ExportRequest whole = spreadRequest(db, QStringLiteral("fresh"), dir.filePath(QStringLiteral("1.txt")), 1);
    exporter::ExportRequest spread = spreadRequest(db, QStringLiteral("fresh"), dir.filePath(QStringLiteral("4.txt")), 4);
    // chunkBytes is cleared from spreadRequest's 64 for this full-size export.
    spread.spread.chunkBytes = 0;
    QStringList warnings;
    // 30500 rows over four connections must match one connection without any warning, showing the
    // unmeasured table is still chunked.
    EXPECT_EQ(exportBytes(spread, &warnings), exportBytes(whole));
    EXPECT_EQ(warnings, QStringList());
    db.exec(QStringLiteral("CREATE TABLE small (id INT PRIMARY KEY)"));
    db.exec(QStringLiteral("INSERT INTO small VALUES (1), (2)"));
    exporter::ExportRequest small = spreadRequest(db, QStringLiteral("small"), dir.filePath(QStringLiteral("s.txt")), 4);
    small.spread.chunkBytes = 0;
    // exportBytes overwrites `warnings`, so the earlier empty list does not carry over. The
    // two-row table gives the header and both rows.
    EXPECT_EQ(exportBytes(small, &warnings), QByteArray("id\r\n1\r\n2\r\n"));
    EXPECT_EQ(warnings, QStringList{"The table small is read over one connection: its rows fit in one chunk."});
}

// Another session holding the backup lock (a hot backup holds it for its
// whole copy): the export says so after a moment, waits a bounded time,
// then reads over one connection with a line saying why.
TEST(ParallelExport, ALockAnotherSessionHoldsIsWaitedForABoundedTimeThenOneConnectionReads) {
    REQUIRE_SERVER();
    // This scratch database lives on the server reached through testsupport::locksPort(), away
    // from the default test server.
    ScratchDatabase db(testsupport::locksPort());
    db.exec(QStringLiteral("CREATE TABLE t (id INT PRIMARY KEY, v INT)"));
    db.exec(QStringLiteral("INSERT INTO t SELECT seq, seq FROM seq_1_to_100"));
    db::Connection backup;
    backup.open(db.login());
    // The backup stages are entered in order, START then BLOCK_COMMIT, leaving this session
    // holding the backup lock for the export to meet.
    backup.Execute(QStringLiteral("BACKUP STAGE START"));
    backup.Execute(QStringLiteral("BACKUP STAGE BLOCK_COMMIT"));
    QTemporaryDir dir;
    exporter::ExportRequest r = spreadRequest(db, QStringLiteral("t"), dir.filePath(QStringLiteral("t.txt")), 2);
    // Four seconds in all. The wait line below shows the export announcing the lock when 2 of
    // those seconds remain.
    r.spread.lockWaitSeconds = 4;
    RecordingObserver observer;
    ASSERT_FALSE(exportWith(r, observer).failed());
    // The lock is released only after the export has returned, so the export waited for it, gave
    // up, and then read over one connection.
    backup.Execute(QStringLiteral("BACKUP STAGE END"));
    // `waits` receives the notice given during the wait, and `warnings` receives the final line
    // with the server's lock-timeout message.
    EXPECT_EQ(observer.waits,
              QStringList{"Reading over 2 connections waits for a moment's global read lock that another session "
                          "holds (a backup under way, BACKUP STAGE or FLUSH TABLES); waiting 2 seconds more before "
                          "reading over one connection."});
    EXPECT_EQ(observer.warnings,
              QStringList{"Reading over 2 connections needs a moment's global read lock to give every connection one "
                          "snapshot, and another session held it for 4 seconds (Lock wait timeout exceeded; try "
                          "restarting transaction); reading over one connection."});
    // Only the first 38 characters are compared: enough to show the tool rewrites "Reading over 2
    // connections" as "--jobs 2".
    EXPECT_EQ(cli::inToolWords(observer.waits.value(0)).left(38), QStringLiteral("--jobs 2 waits for a moment's global r"));
    // The reference export runs after the lock is released, and the fallback's output must equal
    // it.
    EXPECT_EQ(readAll(testsupport::outputOf(r)), exportBytes(spreadRequest(db, QStringLiteral("t"), dir.filePath("1.txt"), 1)));
}

// Each file type and compression is split by row count (37) and by size (2048 bytes), with one and
// three jobs. Every part must be complete on its own, and the parts of one run must join to the
// same content as every other run.
TEST(ParallelExport, SplitPartsOfEveryTypeAreCompleteAndAtMostTheSizeAsked) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    db.exec(QStringLiteral("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(40), note TEXT)"));
    db.exec(QStringLiteral("INSERT INTO t SELECT seq, CONCAT('name ', seq), REPEAT('x', seq % 50) FROM seq_1_to_200"));
    const struct {
        const char* name;
        exporter::FileType type;
        exporter::Compression compression;
    } types[] = {
        {"t.csv", exporter::textFileType(), exporter::Compression::None},
        {"t.csv.gz", exporter::textFileType(), exporter::Compression::Gzip},
        {"t.jsonl.zst", exporter::fileTypeForWord(QStringLiteral("jsonl")), exporter::Compression::Zstd},
        {"t.sql", exporter::fileTypeForWord(QStringLiteral("sql")), exporter::Compression::None},
        {"t.xlsx", exporter::fileTypeForWord(QStringLiteral("xlsx")), exporter::Compression::None},
    };
    // A single-connection text export with a header, used only for its line count at the end.
    const QByteArray whole = exportBytes(spreadRequest(db, QStringLiteral("t"), QDir::temp().filePath("unused"), 1));
    for (const auto& type : types) {
        for (const bool byBytes : {false, true}) {
            QByteArray firstRun;
            for (const int jobs : {1, 3}) {
                QTemporaryDir dir;
                exporter::ExportRequest r = spreadRequest(db, QStringLiteral("t"), dir.filePath(type.name), jobs);
                r.format.type = type.type;
                r.format.compression = type.compression;
                // Only one split limit is active at a time. By rows, 200 rows in parts of 37 make
                // 5 full parts and one of 15: six parts.
                r.spread.splitRows = byBytes ? 0 : 37;
                r.spread.splitBytes = byBytes ? 2048 : 0;
                RecordingObserver observer;
                ASSERT_FALSE(exportWith(r, observer).failed()) << type.name;
                // filesIn sorts by name, so the numbered parts come back in order and can be
                // joined.
                const QStringList parts = filesIn(dir.path());
                const QString label = QStringLiteral("%1 jobs %2 %3").arg(type.name).arg(jobs).arg(byBytes ? "bytes" : "rows");
                if (!byBytes) {
                    EXPECT_EQ(parts.size(), 6) << label.toStdString();
                }
                EXPECT_GT(parts.size(), 2) << label.toStdString();
                QByteArray all;
                for (const QString& part : parts) {
                    const QByteArray bytes = plainBytes(dir.filePath(part));
                    EXPECT_FALSE(bytes.isEmpty()) << part.toStdString();
                    // At most the size asked, one row over at most.
                    const bool workbook = QByteArray(type.name).endsWith(".xlsx");
                    if (byBytes && !workbook) {
                        // The 400 bytes of slack allow one row beyond the limit, as a part closes
                        // only after the row that crosses it. Workbooks are skipped because their
                        // size is that of the archive.
                        EXPECT_LE(bytes.size(), 2048 + 400) << part.toStdString();
                    }
                    if (type.type == exporter::textFileType()) {
                        // Every text part repeats the header, so each can be read alone.
                        EXPECT_TRUE(bytes.startsWith("id,name,note\r\n"));
                    }
                    if (QByteArray(type.name).endsWith(".sql")) {
                        // Each SQL part opens with its own comment line and ends with a line
                        // naming collation_connection, so it can be loaded by itself.
                        EXPECT_TRUE(bytes.startsWith("-- Rows of table") && bytes.endsWith("collation_connection;\n"));
                    }
                    if (workbook) {
                        // A workbook is an archive whose bytes begin with the "PK" signature.
                        EXPECT_TRUE(bytes.startsWith("PK"));
                    }
                    all += bytes;
                }
                // jobs runs 1 then 3, so the one-job result is stored before the three-job result
                // is compared with it.
                if (jobs == 1) firstRun = all;
                if (!QByteArray(type.name).endsWith(".xlsx")) {
                    EXPECT_EQ(all, firstRun) << label.toStdString();
                }
                if (type.type == exporter::textFileType()) {
                    // Each part adds one header line. With six parts, 201 line ends in the whole
                    // export become 201 + 5 = 206.
                    EXPECT_EQ(all.count('\n'), whole.count('\n') + parts.size() - 1) << label.toStdString();
                }
            }
        }
    }
}

TEST(ParallelExport, SqlPartsLoadAloneAndOlderPartsGo) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    db.exec(QStringLiteral("CREATE TABLE t (id INT PRIMARY KEY, v VARCHAR(20))"));
    // The doubled backslash reaches the server as \', so every value holds a quote that the SQL
    // output must escape.
    db.exec(QStringLiteral("INSERT INTO t SELECT seq, CONCAT('v\\'', seq) FROM seq_1_to_100"));
    db.exec(QStringLiteral("CREATE TABLE copy LIKE t"));
    QTemporaryDir dir;
    exporter::ExportRequest r = spreadRequest(db, QStringLiteral("t"), dir.filePath(QStringLiteral("t.sql")), 2);
    r.format.type = exporter::fileTypeForWord(QStringLiteral("sql"));
    // sqlTable directs the generated statements at `copy`, an empty table of the same shape that
    // the parts are loaded into.
    r.format.sqlTable = QStringLiteral("copy");
    // 100 rows in parts of 30 make four parts of 30, 30, 30 and 10, numbered with four digits
    // before the extension.
    r.spread.splitRows = 30;
    RecordingObserver observer;
    ASSERT_FALSE(exportWith(r, observer).failed());
    EXPECT_EQ(filesIn(dir.path()), QStringList({"t.0001.sql", "t.0002.sql", "t.0003.sql", "t.0004.sql"}));
    for (const QString& part : filesIn(dir.path())) {
        // Every part is fed to the client on its own and must succeed, so none depends on another
        // part's statements.
        const testsupport::Ran loaded = testsupport::client(db, QString::fromUtf8(readAll(dir.filePath(part))));
        EXPECT_EQ(loaded.exitCode, 0) << loaded.err.toStdString();
    }
    // 100 rows whose ids sum to 5050 mean every row was loaded exactly once.
    EXPECT_EQ(testsupport::client(db, QStringLiteral("SELECT COUNT(*), SUM(id) FROM copy")).out, QByteArray("100\t5050\n"));
    r.spread.splitRows = 60;
    // Rerunning into the same folder with 60 rows a part writes two parts. The third and fourth
    // from the earlier run must be removed and reported.
    ASSERT_FALSE(exportWith(r, observer).failed());
    EXPECT_EQ(filesIn(dir.path()), QStringList({"t.0001.sql", "t.0002.sql"}));
    // The observer is reused, so its warnings accumulate; the last one belongs to this run.
    EXPECT_EQ(observer.warnings.back(), QStringLiteral("Removed t.0003.sql to t.0004.sql, parts of an earlier export."));
}

// A loader that deletes each part once loaded leaves gaps: the parts past
// a gap are an earlier export's too, and files that only look alike stay.
TEST(ParallelExport, OlderPartsBeyondAGapGoAndLookalikesStay) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    db.exec(QStringLiteral("CREATE TABLE t (id INT PRIMARY KEY)"));
    db.exec(QStringLiteral("INSERT INTO t SELECT seq FROM seq_1_to_60"));
    QTemporaryDir dir;
    exporter::ExportRequest r = spreadRequest(db, QStringLiteral("t"), dir.filePath(QStringLiteral("t.csv")), 1);
    // 60 rows in parts of 10 make six parts.
    r.spread.splitRows = 10;
    RecordingObserver observer;
    ASSERT_FALSE(exportWith(r, observer).failed());
    ASSERT_EQ(filesIn(dir.path()).size(), 6);
    // Removing parts 1 to 3 imitates a loader that deletes each part once it has loaded it.
    for (const char* loaded : {"t.0001.csv", "t.0002.csv", "t.0003.csv"}) QFile::remove(dir.filePath(QLatin1String(loaded)));
    // Each look-alike breaks the part-name pattern in one way: five digits, an extra suffix, no
    // zero padding, or another base name.
    for (const char* other : {"t.00005.csv", "t.0005.csv.bak", "t.5.csv", "u.0005.csv"}) {
        QFile f(dir.filePath(QLatin1String(other)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // 60 rows in parts of 30 rewrite parts 1 and 2. Parts 4 to 6 lie past the gap at 3 and are
    // still removed.
    r.spread.splitRows = 30;
    ASSERT_FALSE(exportWith(r, observer).failed());
    // Names sort as strings, so "t.00005.csv" precedes "t.0001.csv", because its fifth character
    // '0' sorts before '1'.
    EXPECT_EQ(filesIn(dir.path()),
              QStringList({"t.00005.csv", "t.0001.csv", "t.0002.csv", "t.0005.csv.bak", "t.5.csv", "u.0005.csv"}));
    EXPECT_EQ(observer.warnings.back(), QStringLiteral("Removed t.0004.csv to t.0006.csv, parts of an earlier export."));
}

TEST(ParallelExport, ShardsRunTogetherHoldEveryRowOnce) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    db.exec(QStringLiteral("CREATE TABLE t (id BIGINT PRIMARY KEY, v INT)"));
    // Skewed: most keys in a narrow band, a few far out.
    db.exec(QStringLiteral("INSERT INTO t SELECT IF(seq % 50 = 0, seq * 1000000000, seq), seq FROM seq_1_to_3000"));
    QTemporaryDir dir;
    const db::ConnectionParams s = db.login();
    // The tool runs with --no-defaults, so no option file changes what it does, and with --quiet
    // and --no-header so only rows are written.
    const QStringList common{"--no-defaults", "--server", s.server, "--port", s.port, "--user", s.user,
                             "--password=" + s.password, "--database", db.name(), "--table", "t", "--no-header",
                             "--quiet", "--output", dir.filePath(QStringLiteral("t.csv"))};
    std::vector<std::unique_ptr<QProcess>> shards;
    for (int k = 1; k <= 3; ++k) {
        shards.push_back(std::make_unique<QProcess>());
        // The three shards are started together, each with two jobs, and each writes its own file.
        shards.back()->start(QStringLiteral(STAVRIX_EXPORT_BIN),
                             common + QStringList{"--shard", QStringLiteral("%1/3").arg(k), "--jobs", "2"});
    }
    for (auto& p : shards) {
        // Each shard gets up to 60 seconds; its standard error is shown if it exits nonzero.
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    EXPECT_EQ(filesIn(dir.path()), QStringList({"t.1-of-3.csv", "t.2-of-3.csv", "t.3-of-3.csv"}));
    QList<QByteArray> rows;
    for (const QString& f : filesIn(dir.path())) {
        const QList<QByteArray> lines = readAll(dir.filePath(f)).split('\n');
        // Each file ends in a line break, so splitting yields one more piece than rows. 1000 rows
        // in each shard despite the skew show shards split by rows, not by key range.
        EXPECT_EQ(lines.size() - 1, 1000) << f.toStdString();  // even, however skewed the key
        rows += lines;
    }
    const testsupport::Ran whole = testsupport::run(QStringLiteral(STAVRIX_EXPORT_BIN),
                                                    common.mid(0, common.size() - 1) + QStringList{"-"});
    QList<QByteArray> all = whole.out.split('\n');
    // Both lists are sorted and the empty pieces dropped, so they compare as sets of rows
    // regardless of which shard held each row.
    std::sort(rows.begin(), rows.end());
    std::sort(all.begin(), all.end());
    rows.removeAll(QByteArray());
    all.removeAll(QByteArray());
    EXPECT_EQ(rows.size(), 3000);
    EXPECT_EQ(rows, all);
}

// With more shards than rows the shards before and between rows hold
// none, and every row is in exactly one shard, as many as the condition
// keeps.
TEST(ParallelExport, MoreShardsThanRowsLeaveSomeEmptyAndEachRowInOne) {
    // Three rows split into five shards, each run separately. The expected lists give each shard's
    // exact content, with or without a condition that drops id 2, and with one or three jobs.
    REQUIRE_SERVER();
    ScratchDatabase db;
    testsupport::execScript(db, "CREATE TABLE t (id INT PRIMARY KEY, v CHAR(1));\n"
                                "INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c');\n");
    const struct {
        const char* where;
        QStringList shards;
    } cases[] = {
        {"", {"", "1,a\r\n", "", "2,b\r\n", "3,c\r\n"}},
        {"id <> 2", {"", "", "1,a\r\n", "", "3,c\r\n"}},
    };
    for (const auto& c : cases) {
        for (const int jobs : {1, 3}) {
            const std::string label = std::string(c.where) + " jobs " + std::to_string(jobs);
            QTemporaryDir dir;
            QStringList found;
            for (int k = 1; k <= 5; ++k) {
                exporter::ExportRequest r = spreadRequest(db, QStringLiteral("t"), dir.filePath(QStringLiteral("t.txt")), jobs);
                // The condition is set on the table source, so shards divide only the rows it
                // keeps.
                std::get<exporter::TableSource>(r.items.front().source).where = QString::fromUtf8(c.where);
                r.headerLine = false;
                r.spread.shard = k;
                r.spread.shards = 5;
                RecordingObserver observer;
                const exporter::Outcome o = exportWith(r, observer);
                EXPECT_FALSE(o.failed()) << label << " shard " << k << ": " << o.fault->description.toStdString();
                // Each shard k writes its own file, with "-of-5" inserted before the extension.
                found << QString::fromUtf8(readAll(dir.filePath(QStringLiteral("t.%1-of-5.txt").arg(k))));
            }
            EXPECT_EQ(found, c.shards) << label;
        }
    }
}

// The condition is kept whole on a line of its own, so a comment that ends
// it ends there however the statement goes on: in chunks, shards and parts.
TEST(ParallelExport, AConditionEndingInACommentKeepsItsRowsInChunksShardsAndParts) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    db.exec(QStringLiteral("CREATE TABLE t (id INT PRIMARY KEY, e CHAR(1))"));
    // Every third row is 'x', so 100 of the 300 rows match.
    db.exec(QStringLiteral("INSERT INTO t SELECT seq, IF(seq % 3 = 0, 'x', 'y') FROM seq_1_to_300"));
    QTemporaryDir dir;
    const auto request = [&](const QString& name, int jobs) {
        exporter::ExportRequest r = spreadRequest(db, QStringLiteral("t"), dir.filePath(name), jobs);
        // The condition ends in a line comment. If anything followed it on the same line of the
        // generated statement, that text would be commented out.
        std::get<exporter::TableSource>(r.items.front().source).where = QStringLiteral("e = 'x' -- only the x rows");
        r.headerLine = false;
        return r;
    };
    const QByteArray one = exportBytes(request(QStringLiteral("one.txt"), 1));
    // 100 matching rows, and the first two are 3 and 6. The rest of the condition's line was not
    // swallowed.
    ASSERT_EQ(one.count('\n'), 100);
    EXPECT_TRUE(one.startsWith("3,x\r\n6,x\r\n")) << one.left(20).toStdString();
    EXPECT_EQ(exportBytes(request(QStringLiteral("jobs.txt"), 3)), one);
    // Two shards, each run with one job and then with two, concatenated in shard order, must give
    // the one-connection bytes.
    for (const int jobs : {1, 2}) {
        QByteArray shards;
        for (int k = 1; k <= 2; ++k) {
            exporter::ExportRequest r = request(QStringLiteral("s%1.txt").arg(jobs), jobs);
            r.spread.shard = k;
            r.spread.shards = 2;
            RecordingObserver observer;
            ASSERT_FALSE(exportWith(r, observer).failed()) << "shard " << k << " jobs " << jobs;
            shards += readAll(dir.filePath(QStringLiteral("s%1.%2-of-2.txt").arg(jobs).arg(k)));
        }
        EXPECT_EQ(shards, one) << "shards, jobs " << jobs;
    }
    QTemporaryDir partsDir;
    exporter::ExportRequest parts = request(QStringLiteral("unused"), 2);
    parts.items.front().outputPath = partsDir.filePath(QStringLiteral("p.txt"));
    // 100 rows in parts of 40 make three parts of 40, 40 and 20.
    parts.spread.splitRows = 40;
    RecordingObserver observer;
    ASSERT_FALSE(exportWith(parts, observer).failed());
    QByteArray all;
    for (const QString& part : filesIn(partsDir.path())) all += readAll(partsDir.filePath(part));
    EXPECT_EQ(filesIn(partsDir.path()).size(), 3);
    EXPECT_EQ(all, one);
}

TEST(ParallelExport, CancelStopsEveryConnectionOnTheServerAndLeavesTheOldFile) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    db.exec(QStringLiteral("CREATE TABLE big (id INT PRIMARY KEY, note VARCHAR(200))"));
    // 200000 rows of about 150 bytes each, large enough that the export is still running when it
    // is cancelled.
    db.exec(QStringLiteral("INSERT INTO big SELECT seq, REPEAT('n', 150) FROM seq_1_to_200000"));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("big.txt.gz"));
    // The output already exists, holding "old", so the test can show a cancelled export leaves it
    // untouched.
    testsupport::writeFile(out, "old");
    exporter::ExportRequest r = spreadRequest(db, QStringLiteral("big"), out, 4);
    r.spread.chunkBytes = 0;
    r.format.compression = exporter::Compression::Gzip;
    exporter::Export e(r, testTargets());
    RecordingObserver observer;
    // Progress reports rows written so far. The first report above 20000 cancels the export from
    // inside the run.
    observer.onProgress = [&](long long rows) {
        if (rows > 20000) e.cancel();
    };
    const exporter::Outcome o = e.run(observer);
    // A cancelled run reports cancelled, not failed.
    EXPECT_TRUE(o.cancelled);
    EXPECT_FALSE(o.failed());
    EXPECT_EQ(readAll(out), QByteArray("old"));
    EXPECT_EQ(filesIn(dir.path()), QStringList{"big.txt.gz"});
    // Counting hidden files too, only one file remains: no partial output was left next to the
    // original.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).size(), 1);
    // No connection of the export is left on the server: only this test's own.
    db::Connection c;
    c.open(db.login());
    // Counts sessions on this database other than this connection, leaving out the counting query
    // itself.
    const QString others = QStringLiteral(
                               "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '%1' AND ID <> "
                               "CONNECTION_ID() AND (INFO IS NULL OR INFO NOT LIKE 'SELECT COUNT(*) FROM information%%')")
                               .arg(db.name());
    // waitUntil repeats the check until it holds. The count streamed on failure is read again only
    // if it never does.
    EXPECT_TRUE(testsupport::waitUntil([&] { return c.Execute(others)->value(0).toInt() <= 1; }))
        << c.Execute(others)->value(0).toInt();
}

namespace {

// A counter of the login's own session.
long long sessionStatus(db::Connection& c, const char* name) {
    db::RecordSet rs;
    rs.Open(QStringLiteral("SHOW SESSION STATUS LIKE '%1'").arg(QLatin1String(name)), c);
    // SHOW STATUS rows carry the name in column 0 and the counter in column 1.
    return rs.value(1).toLongLong();
}

// What planning a table's chunks cost the planner's connection, and the
// rows of each chunk, counted by a reader of its own.
struct Planned {
    // Com_select on the planner's connection: each SELECT it sent while planning.
    long long statements = 0;
    long long rowsStepped = 0;  // read one after another, as a walk along the key reads them
    // One entry per chunk, in the order the queue handed the chunks out, with each chunk's row
    // count.
    std::vector<long long> chunkRows;
};

// Plans a table's chunks without exporting anything. The counts taken before and after planning on
// the planner's own connection measure only what planning cost. Rows are counted on a second
// connection so that counting does not add to those figures.
Planned planOnly(const ScratchDatabase& db, const QString& name, long long rowsPerChunk) {
    db::Connection c, counter;
    c.open(db.login());
    counter.open(db.login());
    c.send(exporter::tableKeysStatement({name}));
    const exporter::KeyChoice choice = exporter::readTableKeys(c, {name}).at(name);
    EXPECT_TRUE(choice.key) << name.toStdString();
    // A table without a usable key has already failed the expectation above, and an empty Planned
    // is returned.
    if (!choice.key) return {};
    exporter::ExportRequest r = spreadRequest(db, name, QString(), 3);
    const auto& source = std::get<exporter::TableSource>(r.items.front().source);
    exporter::KeyRange bounds;
    bounds.key = choice.key->columns();
    // A chunk of rowsPerChunk * 100 bytes with a row length of 100 bytes asks for about
    // rowsPerChunk rows a chunk: 100 gives 10000 bytes, or 100 rows.
    const exporter::ChunkedTable table{r, r.items.front(), exporter::TableQuery(source, QStringLiteral("*")), bounds, {},
                                       std::size_t(rowsPerChunk * 100), 100, choice.rows};
    exporter::ChunkQueue queue(6);
    Planned planned;
    // Baselines on the planner's connection, taken before planChunks starts on it.
    const long long statements = sessionStatus(c, "Com_select");
    const long long stepped = sessionStatus(c, "Handler_read_next") + sessionStatus(c, "Handler_read_prev") +
                              sessionStatus(c, "Handler_read_rnd_next");
    std::thread planner([&] { exporter::planChunks(c, table, queue); });
    std::thread reader([&] {
        std::size_t place = 0;
        exporter::KeyRange range;
        while (queue.take(place, range)) {
            // Each range's rows are counted over `counter`, never `c`, so the planner's statement
            // and row counters stay unaffected.
            planned.chunkRows.push_back(counter.Execute(table.query.count(range))->value(0).toLongLong());
            // The real count is handed back with the empty rows, so the planner can size later
            // chunks from what earlier ones held.
            queue.deliver(place, {queue.emptyRows(0), {}}, planned.chunkRows.back());
        }
    });
    // Draining next() until End lets the planner and reader finish before both are joined.
    while (!std::holds_alternative<exporter::ChunkQueue::End>(queue.next())) {
    }
    planner.join();
    reader.join();
    planned.statements = sessionStatus(c, "Com_select") - statements;
    planned.rowsStepped = sessionStatus(c, "Handler_read_next") + sessionStatus(c, "Handler_read_prev") +
                          sessionStatus(c, "Handler_read_rnd_next") - stepped;
    return planned;
}

// Keys that are not one integer column, each as a table of its own.
const struct {
    // Each table uses a key that is not a single ascending integer. Each entry gives the table's
    // name, its script, the number of rows it should end up with, and the fewest chunks it must be
    // split into.
    const char* name;
    const char* script;
    long long rows;
    long long leastChunks;  // with a hundred rows a chunk: where the rows crowd a few letters, fewer
} kAnyKeyTables[] = {
    {"prefixed", "CREATE TABLE prefixed (k VARCHAR(80) PRIMARY KEY, v INT);\n"
                 "INSERT INTO prefixed SELECT CONCAT(REPEAT('customer/europe/', 3), LPAD(seq * 37, 7, '0')), seq "
                 "FROM seq_1_to_3000;\n", 3000, 10},
    {"cased", "CREATE TABLE cased (k VARCHAR(20) COLLATE utf8mb4_unicode_ci PRIMARY KEY, v INT);\n"
              "INSERT INTO cased SELECT CONCAT(ELT(1 + seq % 6, 'a', 'Á', 'b', 'B', 'é', 'Z'), seq), seq "
              "FROM seq_1_to_3000;\n", 3000, 3},
    // Swedish sorts å and ö past z, where no count of code points puts
    // them: the chunks are few, but still in the key's order.
    {"swedish", "CREATE TABLE swedish (k VARCHAR(20) CHARACTER SET latin1 COLLATE latin1_swedish_ci PRIMARY KEY, "
                "v INT);\n"
                "INSERT INTO swedish SELECT CONCAT(ELT(1 + seq % 5, 'å', 'Ö', 'y', 'ü', 'z'), seq), seq "
                "FROM seq_1_to_3000;\n", 3000, 1},
    {"bytes", "CREATE TABLE bytes (k VARBINARY(16) PRIMARY KEY, v INT);\n"
              "INSERT INTO bytes SELECT UNHEX(MD5(seq)), seq FROM seq_1_to_3000;\n", 3000, 10},
    {"falling", "CREATE TABLE falling (k VARCHAR(12), v INT, PRIMARY KEY (k DESC));\n"
                "INSERT INTO falling SELECT CONCAT('k', seq), seq FROM seq_1_to_3000;\n", 3000, 10},
    // A tenth of the values hold nine tenths of the rows.
    {"dense", "CREATE TABLE dense (k VARCHAR(12) PRIMARY KEY, v INT);\n"
              "INSERT INTO dense SELECT CONCAT(IF(seq <= 2700, 'm', CHAR(97 + seq % 26)), LPAD(seq, 5, '0')), seq "
              "FROM seq_1_to_3000;\n", 3000, 3},
    {"shops", "CREATE TABLE shops (shop INT, sku VARCHAR(10), v INT, PRIMARY KEY (shop, sku));\n"
              "INSERT INTO shops SELECT IF(seq <= 1500, 500, seq), CONCAT('s', seq), seq FROM seq_1_to_3000;\n",
     3000, 5},
    {"days", "CREATE TABLE days (d DATETIME, n INT, PRIMARY KEY (d, n));\n"
             "INSERT INTO days SELECT '2024-01-01' + INTERVAL seq * 3 MINUTE, seq % 3 FROM seq_1_to_3000;\n", 3000, 10},
    {"prices", "CREATE TABLE prices (p DECIMAL(9,2) PRIMARY KEY);\n"
               "INSERT INTO prices SELECT seq * 1.25 - 2000 FROM seq_1_to_3000;\n", 3000, 10},
    {"nothing", "CREATE TABLE nothing (k VARCHAR(8) PRIMARY KEY);\n", 0, 1},
    {"lone", "CREATE TABLE lone (k DATE PRIMARY KEY);\nINSERT INTO lone VALUES ('2024-02-29');\n", 1, 1},
};

}  // namespace

// Keys that are not one ascending integer column: each chunk's end is one
// lookup in the key's index, never a walk along it, whatever the collation
// orders differently from the bytes; a stretch far denser than the rest,
// an empty table and a single row still give one connection's bytes.
TEST(ParallelExport, AnyKeysChunksEndByOneLookupEachAndKeepTheKeysOrder) {
    REQUIRE_SERVER();
    for (const auto& t : kAnyKeyTables) {
        ScratchDatabase db;
        testsupport::execScript(db, t.script);
        // Unlike the unmeasured table tested above, each table is analysed, so the catalogue has
        // statistics before planning.
        db.exec(QStringLiteral("ANALYZE TABLE ") + QString::fromUtf8(t.name));
        const QString table = QString::fromUtf8(t.name);
        const Planned planned = planOnly(db, table, 100);
        long long total = 0;
        for (const long long rows : planned.chunkRows) total += rows;
        // The chunks' counts add up to the table's rows, so no row was dropped or counted in two
        // chunks.
        EXPECT_EQ(total, t.rows) << t.name;
        EXPECT_GE(planned.chunkRows.size(), std::size_t(t.leastChunks)) << t.name;
        // Two ends, and one lookup for each chunk's end: no walk.
        EXPECT_LE(planned.statements, (long long)planned.chunkRows.size() + 2) << t.name;
        // At most two index steps per statement. A walk along the key would step once per row and
        // exceed this.
        EXPECT_LE(planned.rowsStepped, 2 * planned.statements) << t.name << " walked the key";

        QTemporaryDir dir;
        exporter::ExportRequest one = spreadRequest(db, table, dir.filePath(QStringLiteral("one.txt")), 1);
        exporter::ExportRequest three = spreadRequest(db, table, dir.filePath(QStringLiteral("three.txt")), 3);
        // Both runs use 2048-byte chunks, giving several chunks for the three-connection run.
        one.spread.chunkBytes = three.spread.chunkBytes = 2048;
        QStringList warnings;
        const QByteArray bytes = exportBytes(one);
        // Even the empty table writes its header, so the bytes are never empty.
        EXPECT_EQ(bytes.isEmpty(), false) << t.name;
        EXPECT_EQ(exportBytes(three, &warnings), bytes) << t.name;
        // Only the empty table and the single-row one fit in one chunk, and they must say they
        // were read over one connection.
        const QStringList expected = t.rows > 1 ? QStringList() : QStringList{QStringLiteral(
                                         "The table %1 is read over one connection: its rows fit in one chunk.").arg(table)};
        EXPECT_EQ(warnings, expected) << t.name;
    }
}
