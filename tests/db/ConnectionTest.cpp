/*
 * Exercises db::Connection and db::RecordSet against a running test server: TLS and plain ports,
 * failure codes and texts, the localhost fallback, how text, bytes, decimals and NULL come back,
 * streamed cursors, quoted identifiers, and which signals db::endConnections holds while it
 * connects. Every test is guarded by REQUIRE_SERVER. Most open through the local open helper, so
 * one string comparison checks both success (empty) and the exact failure text. ScratchDatabase
 * provides a database of the test's own, whose login() the tests reuse.
 */
#include "db/ConnectFailure.h"
#include "db/Connection.h"
#include "db/ConnectionParams.h"
#include "db/Identifier.h"
#include "db/RecordSet.h"
#include "core/Failure.h"
#include "core/Values.h"
#include "platform/ThreadWake.h"
#include "support/FaultProxy.h"
#include "support/TestServer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <arpa/inet.h>
#include <csignal>
#include <atomic>
#include <errmsg.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using testsupport::ScratchDatabase;

namespace {

// Returns an empty string when open succeeds and the failure's description otherwise; only
// core::Failure is caught, so any other exception still ends the test.
QString open(db::Connection& c, const db::ConnectionParams& s) {
    try {
        c.open(s);
        return QString();
    } catch (const core::Failure& f) {
        return f.description();
    }
}

}  // namespace

TEST(Connection, EncryptsWhenTheServerOffersTls) {
    REQUIRE_SERVER();
    db::Connection c;
    ASSERT_EQ(open(c, testsupport::login()), QString());
    // A non-empty cipher name is how these tests tell an encrypted link from a plain one.
    EXPECT_FALSE(c.cipher().isEmpty());
}

TEST(Connection, StillConnectsToServerWithoutTls) {
    REQUIRE_SERVER();
    db::Connection c;
    // The plain server port offers no TLS, and the default link settings still connect to it, just
    // without a cipher.
    ASSERT_EQ(open(c, testsupport::login(QString(), testsupport::plainServerPort())), QString());
    EXPECT_TRUE(c.cipher().isEmpty());
    auto rs = c.Execute(QStringLiteral("SELECT 1"));
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("1"));
}

TEST(Connection, FailuresCarryTheLibrarysNumberAndText) {
    REQUIRE_SERVER();
    auto s = testsupport::login();
    s.password = QStringLiteral("wrong");
    db::Connection c;
    try {
        c.open(s);
        FAIL() << "opened with a wrong password";
    } catch (const core::Failure& f) {
        // The code carries the server's own number through core::serverError, and the description
        // keeps the server's access-denied text as it came.
        EXPECT_EQ(f.code(), core::serverError(1045));
        EXPECT_TRUE(f.description().startsWith(QStringLiteral("Access denied for user 'stavrix'")))
            << f.description().toStdString();
        // The server answered: no route or cause of its own to tell.
        EXPECT_EQ(dynamic_cast<const db::ConnectFailure*>(&f), nullptr);
        // With no ConnectFailure to add a route and cause, describeConnectFailure gives back the
        // bare description.
        EXPECT_EQ(db::describeConnectFailure(f), f.description());
    }
    // A failed open leaves the connection closed, so the same object is reused for the next open.
    EXPECT_FALSE(c.isOpen());

    s = testsupport::login(QStringLiteral("no_such_database_here"));
    // The login helper's first argument names the database, so a database that does not exist
    // fails with the server's own text.
    EXPECT_EQ(open(c, s), QStringLiteral("Unknown database 'no_such_database_here'"));
}

TEST(Connection, LocalhostFallsBackToLoopbackWhenThereIsNoSocket) {
    REQUIRE_SERVER();
    // With a system server's socket present, localhost would reach that server, and the fallback
    // to loopback could not be seen.
    if (QFileInfo::exists(QStringLiteral("/run/mysqld/mysqld.sock")))
        GTEST_SKIP() << "a system server's socket exists here";
    auto s = testsupport::login();
    s.server = QStringLiteral("localhost");
    db::Connection c;
    EXPECT_EQ(open(c, s), QString());
    s.server.clear();  // empty means localhost
    // A fresh connection, so the second open does not rest on anything the first left behind.
    db::Connection c2;
    EXPECT_EQ(open(c2, s), QString());
}

TEST(RecordSet, ValuesNullTextAndBytes) {
    REQUIRE_SERVER();
    ScratchDatabase scratch;
    scratch.exec(QStringLiteral("CREATE TABLE v (id INT, t VARCHAR(20), b VARBINARY(4), d DECIMAL(6,2))"));
    // Row 1 holds non-ASCII text, bytes that include a zero, and 3.50; row 2 is all NULL; row 3
    // has empty strings and zero, to tell NULL apart from empty.
    scratch.exec(QStringLiteral("INSERT INTO v VALUES (1, 'Zoë', X'00FF0A41', 3.50), (2, NULL, NULL, NULL), (3, '', '', 0)"));
    db::Connection c;
    ASSERT_EQ(open(c, scratch.login()), QString());
    db::RecordSet rs;
    rs.Open(QStringLiteral("SELECT id, t, b, d FROM v ORDER BY id"), c);
    // Open fetches the whole result, so the count of 3 is known before any row is moved past.
    EXPECT_EQ(rs.RecordCount(), 3);
    ASSERT_EQ(rs.fieldCount(), 4);
    EXPECT_EQ(rs.fieldName(1), QStringLiteral("t"));
    EXPECT_EQ(rs.value(1), QVariant(QStringLiteral("Zoë")));
    // VARBINARY comes back as a QByteArray; the explicit length of 4 keeps the literal from
    // stopping at its zero byte.
    EXPECT_EQ(rs.value(2), QVariant(QByteArray("\x00\xff\x0a\x41", 4)));
    // DECIMAL comes back as its exact text, trailing zero included, not as a floating-point
    // number.
    EXPECT_EQ(rs.value(3), QVariant(QStringLiteral("3.50")));
    rs.MoveNext();
    EXPECT_TRUE(core::isNull(rs.value(1)));
    EXPECT_TRUE(core::isNull(rs.value(2)));
    rs.MoveNext();
    // An empty VARCHAR is an empty QString, which core::isNull does not count as NULL.
    EXPECT_EQ(rs.value(1), QVariant(QString()));
    EXPECT_FALSE(core::isNull(rs.value(1)));
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    // Past the last row, both moving and reading throw rather than giving a default.
    EXPECT_THROW(rs.MoveNext(), core::Failure);
    EXPECT_THROW(rs.value(0), core::Failure);
}

TEST(RecordSet, ForwardOnlyOnServerCursorStreams) {
    REQUIRE_SERVER();
    ScratchDatabase scratch;
    scratch.exec(QStringLiteral("CREATE TABLE n (i INT)"));
    // The server's sequence table fills 1000 rows, which the count on the second connection
    // confirms.
    scratch.exec(QStringLiteral("INSERT INTO n SELECT seq FROM seq_1_to_1000"));
    db::Connection c;
    ASSERT_EQ(open(c, scratch.login()), QString());
    {
        db::RecordSet rs;
        rs.OpenStreamed(QStringLiteral("SELECT i FROM n ORDER BY i"), c);
        // A streamed result reports -1, as rows are fetched only while they are read.
        EXPECT_EQ(rs.RecordCount(), -1);
        long long sum = 0, rows = 0;
        // raw gives the field's bytes without conversion; only ten of the thousand rows are read
        // before the set goes out of scope.
        for (; !rs.Eof() && rows < 10; rs.MoveNext(), ++rows) sum += rs.raw(0)->size();
        EXPECT_EQ(rows, 10);
        // Closed half-way: the connection is abandoned, not drained.
    }
    // A second connection shows the server still answers and the table is whole after the first
    // was left mid-stream.
    db::Connection c2;
    ASSERT_EQ(open(c2, scratch.login()), QString());
    db::RecordSet rs;
    rs.OpenStreamed(QStringLiteral("SELECT COUNT(*) FROM n"), c2);
    // The count comes back through raw as the bytes of its text.
    EXPECT_EQ(*rs.raw(0), "1000");
}

TEST(RecordSet, QuotedIdentifierWithGraveAccentWorks) {
    REQUIRE_SERVER();
    ScratchDatabase scratch;
    // quoteIdentifier must escape the grave accent so the server sees the name as written;
    // fieldName(0) coming back as c`1 shows that it did.
    const QString table = db::quoteIdentifier(QStringLiteral("we`ird"));
    scratch.exec(QStringLiteral("CREATE TABLE %1 (%2 INT)").arg(table, db::quoteIdentifier(QStringLiteral("c`1"))));
    scratch.exec(QStringLiteral("INSERT INTO %1 VALUES (7)").arg(table));
    db::Connection c;
    ASSERT_EQ(open(c, scratch.login()), QString());
    auto rs = c.Execute(QStringLiteral("SELECT %1 FROM %2").arg(db::quoteIdentifier(QStringLiteral("c`1")), table));
    EXPECT_EQ(rs->fieldName(0), QStringLiteral("c`1"));
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("7"));
}

// The signals this thread holds now, as the kernel shows them.
unsigned long long heldSignals(pid_t thread) {
    // The per-thread status file under /proc gives SigBlk, the blocked-signal mask in hex, with
    // bit n-1 standing for signal n.
    QFile status(QStringLiteral("/proc/self/task/%1/status").arg(thread));
    // A thread that has already ended has no file, and 0 reads as nothing held.
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigBlk:")) return line.mid(7).trimmed().toULongLong(nullptr, 16);
    return 0;
}

// Ending connections runs right after a cancel, whose wake may still reach
// the thread that does it (it cuts a write into a pipe short). A signal
// must not cut its connect short: the library sleeps between the tries of
// a connect, and one that ends the sleep makes it give up with the connect
// under way ("Can't connect to server on '127.0.0.1' (115)"); one that ends
// a read of the TLS handshake drops the link. The thread holds them while
// it connects, here to a server that does not answer.
TEST(Connection, EndingConnectionsHoldsTheWakeWhileItConnects) {
    REQUIRE_SERVER();
    // A proxy in front of the server that accepts and stalls, so the connect stays under way long
    // enough to sample the thread's mask.
    testsupport::FaultProxy silent(testsupport::serverPort(), testsupport::FaultProxy::Fault::Stall, 0);
    ScratchDatabase db;
    db::ConnectionParams login = db.login();
    login.server = QStringLiteral("127.0.0.1");
    login.port = QString::number(silent.port());
    // One second bounds the stalled connect, so endConnections fails and the thread can be joined.
    login.connectTimeout = 1;
    std::atomic<pid_t> thread{0};
    std::thread ender([&] {
        // Stored before endConnections runs, so by the time the proxy has seen the connection the
        // id is set.
        thread = ::gettid();
        EXPECT_THROW(db::endConnections(login, {1}), core::Failure);
    });
    // Waiting for the proxy to see the connection puts the ender inside its connect when the mask
    // is read.
    ASSERT_TRUE(silent.waitForConnections(1));
    const unsigned long long held = heldSignals(thread);
    ender.join();
    // Bit signal-1 must be set for the wake signal and SIGTERM and clear for SIGSEGV, so the held
    // set is chosen, not everything.
    EXPECT_TRUE(held & (1ULL << (platform::ThreadWake::signal() - 1))) << std::hex << held;
    EXPECT_TRUE(held & (1ULL << (SIGTERM - 1))) << std::hex << held;
    EXPECT_FALSE(held & (1ULL << (SIGSEGV - 1))) << std::hex << held;
}
