// The wizard's close box pressed half-way through an export.
#include "faults/FaultCheck.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::ChildProcess;
using testsupport::TempPath;

// Runs the wizard child once per temporary-file path against the slow view; the child closes the
// output page once 2 MiB are written, and the target must still hold the old bytes with nothing
// left beside it.
TEST(WizardClosed, HalfWayOnBothTemporaryFilePaths) {
    REQUIRE_SERVER();
    testsupport::ScratchDatabase db;
    db.exec(faults::slowView());
    QTemporaryDir dir;
    const QByteArray old = "the old file\r\n";
    for (const TempPath path : {TempPath::Unnamed, TempPath::Named}) {
        const QString folder = dir.filePath(tempPathName(path));
        // Settings live beside the target's folder, not in it, so the stray-file check sees only
        // what the export left.
        const QString settings = folder + QStringLiteral("-settings");
        QDir().mkpath(folder);
        QDir().mkpath(settings);
        const QString target = folder + QStringLiteral("/out.txt");
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        ChildProcess child;
        // The temporary-file path is set on the child before it starts.
        testsupport::useTempPath(child, path);
        child.start(QStringLiteral(WIZARD_CHILD_BIN), {settings, db.name(), "slow", target});
        // Fields in order: exit status within 60 s, standard error, the target's bytes and the new
        // files beside out.txt.
        const faults::Result r{child.wait(60000), child.err(), faults::readFile(target),
                               testsupport::strayFiles(folder, {QStringLiteral("out.txt")})};
        // "closing" shows the close came half-way; "no export" would mean the export ended before
        // it.
        ASSERT_TRUE(child.out().contains("closing")) << child.out().toStdString() << child.err().toStdString();
        // The close box ends the program with status 0: the user's own end, not a failure.
        const faults::Expectation e{.old = old, .failureExit = 0, .message = false, .mayComplete = false};
        EXPECT_EQ(faults::judge(std::string("the wizard closed half-way (") + tempPathName(path) + ")", r, e), "");
    }
}
