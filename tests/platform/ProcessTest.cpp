#include "platform/Process.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <string>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Whether a process may be dumped, and its core size limit, after the call
// in a child (the tool's tests show the closed descriptors and the file
// size limit). STAVRIX_ALLOW_CORE_DUMPS=1, and only that, keeps both.
TEST(Process, PreparedProcessCannotBeDumpedUnlessAskedTo) {
    struct rlimit own {};
    ::getrlimit(RLIMIT_CORE, &own);
    for (const char* allow : {static_cast<const char*>(nullptr), "1", "yes", "0"}) {
        const bool cores = allow && std::string(allow) == "1";
        // Set here: the child may call only what is safe after a fork.
        if (allow) qputenv("STAVRIX_ALLOW_CORE_DUMPS", allow);
        else qunsetenv("STAVRIX_ALLOW_CORE_DUMPS");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
            platform::prepareProcess();
            struct rlimit core {};
            ::getrlimit(RLIMIT_CORE, &core);
            const bool dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1;
            const bool kept = core.rlim_cur == own.rlim_cur && core.rlim_max == own.rlim_max;
            const bool none = core.rlim_cur == 0 && core.rlim_max == 0;
            ::_exit(cores ? (dumpable && kept ? 0 : 1) : (!dumpable && none ? 0 : 1));
        }
        int status = -1;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << (allow ? allow : "unset");
    }
    qunsetenv("STAVRIX_ALLOW_CORE_DUMPS");
}
