#include "platform/Process.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// What a child saw after prepareProcess().
struct Seen {
    int dumpable = -1;
    rlim_t coreSoft = 0;
    rlim_t coreHard = 0;
    bool fileSizeSignalIgnored = false;
    bool open[3] = {};
    bool devNull[3] = {};
    bool unchanged[3] = {};  // the same file as before the call
};

struct stat statOf(int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    return st;
}

// Runs prepareProcess() in a child whose standard descriptors listed in
// closed are closed first, and reports what it then saw.
Seen prepareInChild(const std::vector<int>& closed) {
    int report[2];
    if (::pipe(report) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        struct stat before[3];
        for (int fd = 0; fd < 3; ++fd) before[fd] = statOf(fd);
        for (const int fd : closed) ::close(fd);
        platform::prepareProcess();
        Seen seen;
        seen.dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
        struct rlimit core {};
        ::getrlimit(RLIMIT_CORE, &core);
        seen.coreSoft = core.rlim_cur;
        seen.coreHard = core.rlim_max;
        struct sigaction action {};
        ::sigaction(SIGXFSZ, nullptr, &action);
        seen.fileSizeSignalIgnored = action.sa_handler == SIG_IGN;
        struct stat null {};
        ::stat("/dev/null", &null);
        for (int fd = 0; fd < 3; ++fd) {
            seen.open[fd] = ::fcntl(fd, F_GETFD) != -1;
            const struct stat st = statOf(fd);
            seen.devNull[fd] = seen.open[fd] && S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev;
            seen.unchanged[fd] = seen.open[fd] && st.st_dev == before[fd].st_dev && st.st_ino == before[fd].st_ino;
        }
        [[maybe_unused]] const ssize_t n = ::write(report[1], &seen, sizeof seen);
        ::_exit(0);
    }
    ::close(report[1]);
    Seen seen;
    const bool got = pid > 0 && ::read(report[0], &seen, sizeof seen) == ssize_t(sizeof seen);
    ::close(report[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    EXPECT_TRUE(got) << "the child reported nothing";
    return seen;
}

}  // namespace

TEST(Process, PreparedProcessIsNotDumpableHasItsStandardDescriptorsAndIgnoresTheFileSizeSignal) {
    struct rlimit own {};
    ::getrlimit(RLIMIT_CORE, &own);
    struct Case {
        const char* what;
        const char* allow;  // STAVRIX_ALLOW_CORE_DUMPS, or unset
        std::vector<int> closed;
        bool dumpable;
    };
    const std::vector<Case> cases{
        {"default", nullptr, {}, false},
        {"cores asked for", "1", {}, true},
        {"other values ask for nothing", "yes", {}, false},
        {"0", "0", {}, false},
        {"standard output closed", nullptr, {1}, false},
        {"standard error closed", "1", {2}, true},
        {"all three closed", nullptr, {0, 1, 2}, false},
    };
    const QByteArray saved = qgetenv("STAVRIX_ALLOW_CORE_DUMPS");
    const bool wasSet = qEnvironmentVariableIsSet("STAVRIX_ALLOW_CORE_DUMPS");
    for (const Case& c : cases) {
        // Set here rather than in the child, which may call only what is
        // safe after a fork.
        if (c.allow) qputenv("STAVRIX_ALLOW_CORE_DUMPS", c.allow);
        else qunsetenv("STAVRIX_ALLOW_CORE_DUMPS");
        const Seen seen = prepareInChild(c.closed);
        EXPECT_EQ(seen.dumpable, c.dumpable ? 1 : 0) << c.what;
        EXPECT_EQ(seen.coreSoft, c.dumpable ? own.rlim_cur : 0) << c.what;
        EXPECT_EQ(seen.coreHard, c.dumpable ? own.rlim_max : 0) << c.what;
        EXPECT_TRUE(seen.fileSizeSignalIgnored) << c.what;
        for (int fd = 0; fd < 3; ++fd) {
            const bool wasClosed = std::find(c.closed.begin(), c.closed.end(), fd) != c.closed.end();
            EXPECT_TRUE(seen.open[fd]) << c.what << ": descriptor " << fd;
            if (wasClosed) EXPECT_TRUE(seen.devNull[fd]) << c.what << ": descriptor " << fd;
            else EXPECT_TRUE(seen.unchanged[fd]) << c.what << ": descriptor " << fd << " was replaced";
        }
    }
    if (wasSet) qputenv("STAVRIX_ALLOW_CORE_DUMPS", saved);
    else qunsetenv("STAVRIX_ALLOW_CORE_DUMPS");
}
