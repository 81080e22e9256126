// stavrix-export ended by a signal half-way through an export.
#include "faults/FaultCheck.h"
#include "support/TestServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

using faults::ToolRun;
using testsupport::ChildProcess;
using testsupport::TempPath;


TEST(Signal, HalfWayOnBothTemporaryFilePaths) {
    REQUIRE_SERVER();
    testsupport::ScratchDatabase db;
    db.exec(faults::slowView());
    QTemporaryDir dir;
    const QByteArray old = "the old file\r\n";
    int run = 0;
    for (const TempPath path : {TempPath::Unnamed, TempPath::Named}) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
            ToolRun tool(dir.filePath(QString::number(++run)), testsupport::serverPort(), db.name(), "slow", path);
            tool.writeOld(old);
            ChildProcess child;
            tool.start(child);
            const std::string fault = std::string(strsignal(signal)) + " half-way (" + tempPathName(path) + ")";
            // Past the first megabyte, which the output buffer holds: rows are on disk.
            ASSERT_TRUE(faults::waitForBytes(child, tool.folder, 2 << 20))
                << fault << ": never got half-way; " << child.err().toStdString();
            child.signal(signal);
            const faults::Result r = tool.finish(child, 10000);

            // A cancel is not a failure: no message.
            faults::Expectation e{.old = old, .message = false, .mayComplete = false};
            if (signal == SIGKILL) {
                e.failureSignal = SIGKILL;
                // Nothing runs on the way out: a named temporary file stays, hidden beside the target.
                e.mayLeaveTemp = path == TempPath::Named;
                if (path == TempPath::Named) {
                    ASSERT_EQ(r.stray.size(), 1) << r.stray.join(' ').toStdString();
                    EXPECT_TRUE(r.stray[0].startsWith(QStringLiteral(".out.txt."))) << r.stray[0].toStdString();
                    std::printf("SIGKILL on the named path left %s (%lld bytes) beside the target\n",
                                qPrintable(r.stray[0]),
                                static_cast<long long>(QFile(tool.folder + '/' + r.stray[0]).size()));
                }
            } else {
                e.failureExit = 128 + signal;  // as a shell reports a program its signal ended
            }
            EXPECT_EQ(faults::judge(fault, r, e), "") << r.err.toStdString();
        }
    }
}
