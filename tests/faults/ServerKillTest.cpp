// A server of the test's own, killed with SIGKILL while exports read from it.
#include "faults/FaultCheck.h"
#include "support/TestServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

using faults::ToolRun;
using testsupport::ChildProcess;
using testsupport::TempPath;

namespace {

// A throwaway mariadbd on a free loopback port with a temporary data
// folder, started by the sandbox script the test script uses; the shared
// test servers are never touched. The script stays until it is ended and
// then stops the server and removes its folder.
class ThrowawayServer {
public:
    // Runs bash with "sandbox" as $0, the source folder as $1 and setupSql as $2; only the "ready
    // PORT PID" line goes to standard output, everything else to standard error, and the script
    // then loops until its parent, this test process, is gone.
    explicit ThrowawayServer(const QString& setupSql) {
        const QString script = QStringLiteral(
            ". \"$1/scripts/sandbox-server.sh\"; sandbox_init; "
            "SANDBOX_BUFFER_POOL=32M sandbox_start victim >&2 || exit 1; "
            "sandbox_sql \"$2\" >&2 || exit 1; "
            "echo \"ready $SANDBOX_PORT ${SANDBOX_PIDS[-1]}\"; "
            "while kill -0 \"$PPID\" 2>/dev/null; do sleep 0.2; done");
        // setupSql is passed as an argument and used quoted as "$2", so quotes inside the SQL need
        // no escaping in the script text.
        script_.start(QStringLiteral("/bin/bash"), {"-c", script, "sandbox", QStringLiteral(STAVRIX_SOURCE_DIR), setupSql});
        // Gives the sandbox up to 120 s to print its first line; on timeout port_ stays 0, which
        // the test checks.
        if (!script_.waitForOutput("\n", 120000)) return;
        const QList<QByteArray> words = script_.out().trimmed().split(' ');
        // For "ready 41234 5678" the port becomes 41234 and the pid 5678; any other shape leaves
        // both at 0.
        if (words.size() == 3 && words[0] == "ready") {
            port_ = words[1].toUInt();
            pid_ = words[2].toInt();
        }
    }
    ~ThrowawayServer() {
        // The wait is bounded at 30 s, so a slow teardown cannot hold the test forever.
        script_.signal(SIGTERM);
        script_.wait(30000);
    }
    unsigned port() const { return port_; }
    pid_t pid() const { return pid_; }
    // Standard error of the script, where the sandbox start and the setup SQL both write, for
    // failure messages.
    QByteArray log() const { return script_.err(); }

private:
    ChildProcess script_;
    unsigned port_ = 0;
    pid_t pid_ = 0;
};

}  // namespace

// Starts three exports against the throwaway server: two streaming the slow view, one per
// temporary-file path, and one stuck before the first row of a view that sleeps 60 s; once the
// first two are past 2 MiB the server is killed, and all three must fail with exit 1 and keep the
// old file.
TEST(ServerKilled, WhileStreamingAndBeforeTheFirstRow) {
    REQUIRE_SERVER();
    const QString user = qEnvironmentVariable("STAVRIX_TEST_USER");
    const QString password = qEnvironmentVariable("STAVRIX_TEST_PASSWORD");
    // The environment's user and password are created on the throwaway server; the %3 statement
    // from slowView makes the view the exports read as slow.
    ThrowawayServer server(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY '%2'; "
                                          "GRANT ALL PRIVILEGES ON *.* TO '%1'@'%'; CREATE DATABASE f; USE f; %3; "
                                          "CREATE VIEW wait AS SELECT SLEEP(60) AS s")
                               .arg(user, password, faults::slowView()));
    // A port of 0 means the script never reported ready; its log says why.
    ASSERT_GT(server.port(), 0u) << server.log().toStdString();

    QTemporaryDir dir;
    const QByteArray old = "the old file\r\n";
    // Each export keeps its name, tool and child together, so every child outlives the loop that
    // starts it.
    struct Export {
        std::string name;
        ToolRun tool;
        ChildProcess child;
    };
    Export streaming[] = {
        {"streaming (unnamed)", ToolRun(dir.filePath("unnamed"), server.port(), "f", "slow", TempPath::Unnamed), {}},
        {"streaming (named)", ToolRun(dir.filePath("named"), server.port(), "f", "slow", TempPath::Named), {}},
        {"waiting for the first row", ToolRun(dir.filePath("first"), server.port(), "f", "wait"), {}},
    };
    // All three are started before any wait, so they are all connected when the kill lands.
    for (Export& e : streaming) {
        e.tool.writeOld(old);
        e.tool.start(e.child);
    }
    // Only the two streaming exports write rows; 2 << 20 is 2,097,152 bytes.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(faults::waitForBytes(streaming[i].child, streaming[i].tool.folder, 2 << 20))
            << streaming[i].name << " never got half-way: " << streaming[i].child.err().toStdString();
    // The third must still be running, waiting on the sleeping view, or the kill would not hit it
    // before its first row.
    ASSERT_TRUE(streaming[2].child.running()) << streaming[2].child.err().toStdString();
    // SIGKILL to the server's pid gives it no chance to close the connections in an orderly way.
    ASSERT_EQ(::kill(server.pid(), SIGKILL), 0);

    for (Export& e : streaming) {
        const faults::Result r = e.tool.finish(e.child, 30000);
        // Each export is known to be unfinished when the kill lands, so completing is not an
        // allowed outcome here.
        const faults::Expectation expect{.old = old, .failureExit = 1, .mayComplete = false};
        EXPECT_EQ(faults::judge("server killed, export " + e.name, r, expect), "");
    }
}
