#include "platform/Process.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

void prepareProcess() {
    // Each open takes the lowest free number: once it is above 2, the three
    // standard descriptors are all open. Without close-on-exec, as the
    // standard descriptors are.
    for (;;) {
        const int fd = ::open("/dev/null", O_RDWR);
        if (fd < 0) break;
        if (fd > STDERR_FILENO) {
            ::close(fd);
            break;
        }
    }

    const char* allow = std::getenv("STAVRIX_ALLOW_CORE_DUMPS");
    if (allow == nullptr || std::strcmp(allow, "1") != 0) {
        ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
        const struct rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
    }

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace platform
