// stavrix-export ended by a signal half-way through an export.
#include "support/ServerStatements.h"
#include "faults/FaultCheck.h"
#include "db/Connection.h"
#include "db/ConnectionParams.h"
#include "db/RecordSet.h"
#include "platform/TerminationSignals.h"
#include "support/TestServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

using faults::ToolRun;
using testsupport::ChildProcess;
using testsupport::TempPath;


namespace {

// The expected end of an export a signal stopped.
faults::Expectation signalled(int signal, const QByteArray& old, TempPath path) {
    // A cancel is not a failure: no message.
    faults::Expectation e{.old = old, .message = false, .mayComplete = false};
    if (signal == SIGKILL) {
        e.failureSignal = SIGKILL;
        // Nothing runs on the way out: a named temporary file may stay.
        e.mayLeaveTemp = path == TempPath::Named;
    } else {
        e.failureExit = 128 + signal;  // as a shell reports a program its signal ended
    }
    return e;
}

std::string signalFault(int signal, const char* when, TempPath path) {
    return std::string(strsignal(signal)) + " " + when + " (" + tempPathName(path) + ")";
}


}  // namespace

TEST(Signal, HalfWayOnBothTemporaryFilePaths) {
    REQUIRE_SERVER();
    testsupport::ScratchDatabase db;
    db.exec(faults::slowView());
    QTemporaryDir dir;
    const QByteArray old = "the old file\r\n";
    int run = 0;
    // Every signal that ends a program by default cancels the export, not
    // only those a user sends by habit; a real-time one stands for its kind.
    const int realTime = SIGRTMIN + platform::TerminationSignals::kReservedRealtimeSignals;
    for (const TempPath path : {TempPath::Unnamed, TempPath::Named}) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL, SIGUSR1, SIGALRM, realTime}) {
            ToolRun tool(dir.filePath(QString::number(++run)), testsupport::serverPort(), db.name(), "slow", path);
            tool.writeOld(old);
            ChildProcess child;
            tool.start(child);
            const std::string fault = signalFault(signal, "half-way", path);
            // Past the first megabyte, which the output buffer holds: rows are on disk.
            ASSERT_TRUE(faults::waitForBytes(child, tool.folder, 2 << 20))
                << fault << ": never got half-way; " << child.err().toStdString();
            child.signal(signal);
            const faults::Result r = tool.finish(child, 10000);

            if (signal == SIGKILL && path == TempPath::Named) {
                // The file a named path leaves: hidden beside the target.
                ASSERT_EQ(r.stray.size(), 1) << r.stray.join(' ').toStdString();
                EXPECT_TRUE(r.stray[0].startsWith(QStringLiteral(".out.txt."))) << r.stray[0].toStdString();
                std::printf("SIGKILL on the named path left %s (%lld bytes) beside the target\n",
                            qPrintable(r.stray[0]),
                            static_cast<long long>(QFile(tool.folder + '/' + r.stray[0]).size()));
            }
            EXPECT_EQ(faults::judge(fault, r, signalled(signal, old, path)), "") << r.err.toStdString();
        }
    }
}

TEST(Signal, WhileTheServerPreparesTheFirstRow) {
    REQUIRE_SERVER();
    testsupport::ScratchDatabase db;
    QTemporaryDir dir;
    const QByteArray old = "the old file\r\n";
    int run = 0;
    for (const TempPath path : {TempPath::Unnamed, TempPath::Named}) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
            // A view of its own per run, so the watch sees this run's statement;
            // the server's sleep ends by itself soon after.
            const QString view = QStringLiteral("first%1").arg(++run);
            db.exec(QStringLiteral("CREATE VIEW %1 AS SELECT SLEEP(3) AS s").arg(view));
            ToolRun tool(dir.filePath(view), testsupport::serverPort(), db.name(), view, path);
            tool.writeOld(old);
            ChildProcess child;
            tool.start(child);
            const std::string fault = signalFault(signal, "before the first row", path);
            ASSERT_NE(testsupport::waitForStatement(db.name(), QLatin1Char('`') + view + QLatin1Char('`')), 0) << fault;
            ASSERT_TRUE(child.running()) << fault << ": " << child.err().toStdString();
            child.signal(signal);
            EXPECT_EQ(faults::judge(fault, tool.finish(child, 10000), signalled(signal, old, path)), "");
        }
    }
}
