// The output file's file system full half-way through an export.
#include "faults/FaultCheck.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

using faults::ToolRun;
using testsupport::TempPath;

namespace {

// A 1 MB tmpfs on a folder, for as long as the object lives.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString& folder) : folder_(QFile::encodeName(folder)) {
        if (::getuid() != 0) {
            why_ = "not running as root, so no small file system can be mounted";
        } else if (::mount("tmpfs", folder_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") != 0) {
            why_ = std::string("mounting a small tmpfs failed: ") + std::strerror(errno);
        } else {
            mounted_ = true;
        }
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(folder_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    QByteArray folder_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace

TEST(FullFileSystem, TheOldFileStaysOnBothPaths) {
    REQUIRE_SERVER();
    testsupport::ScratchDatabase db;
    // About 4 MB of rows for a 1 MB file system.
    db.exec(QStringLiteral("CREATE TABLE t AS SELECT seq AS id, REPEAT('x', 200) AS pad FROM seq_1_to_20000"));
    QTemporaryDir dir;
    const QByteArray old(300'000, 'o');  // a third of the room, so the new file cannot fit beside it
    for (const TempPath path : {TempPath::Unnamed, TempPath::Named}) {
        const ToolRun tool(dir.filePath(tempPathName(path)), testsupport::serverPort(), db.name(), "t", path);
        const SmallFileSystem fs(tool.folder);
        if (!fs.mounted()) GTEST_SKIP() << fs.why();
        tool.writeOld(old);
        ASSERT_EQ(faults::readFile(tool.target), old);
        const faults::Result r = tool.run();
        const faults::Expectation e{.old = old, .failureExit = 1, .mayComplete = false};
        EXPECT_EQ(faults::judge(std::string("file system full (") + tempPathName(path) + ")", r, e), "");
        EXPECT_TRUE(r.err.contains("(No space left on device)")) << r.err.toStdString();
    }
}
