// A process for the output file tests, since what they check happens as a
// process ends or changes user:
//   hold PATH         opens PATH, writes kHeldBytes, prints "ready" and waits
//                     on standard input: "end" calls the immediate program
//                     end, end of input returns from main; a signal may
//                     come first.
//   replace PATH UID GID
//                     becomes that user and group, then replaces PATH with
//                     "new\r\n", printing the warnings of the open and
//                     then "opened".
#include "support/FileOutput.h"
#include "core/Failure.h"
#include "platform/TemporaryFiles.h"
#include "state/WizardState.h"

#include <QString>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr std::size_t kHeldBytes = 3 << 20;

int hold(const QString& path) {
    FileOutput out;
    out.open(path);
    const std::string bytes(kHeldBytes, 'x');
    out.append(bytes);  // larger than the buffer: on disk at once
    std::puts("ready");
    std::fflush(stdout);
    char line[16] = {};
    // "ping" is answered "pong": the test's way to see the process lives on.
    while (std::fgets(line, sizeof line, stdin) && std::strncmp(line, "ping", 4) == 0) {
        std::puts("pong");
        std::fflush(stdout);
    }
    if (std::strncmp(line, "end", 3) == 0) {
        // As the program's end does: the held file removed, no destructor run.
        platform::TemporaryFiles::removeAllNow();
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}

int replaceAs(const QString& path, uid_t uid, gid_t gid) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
        std::perror("dropping privileges");
        return 3;
    }
    FileOutput out;
    out.open(path);
    for (const QString& warning : out.warnings()) std::printf("warning: %s\n", warning.toUtf8().constData());
    // What follows the open: the export's rows.
    std::puts("opened");
    out.append("new\r\n");
    out.commit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // SIGQUIT's default action would leave a core file behind.
    const struct rlimit noCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // A test runner started in the background may pass SIGINT and SIGQUIT
    // on ignored; the test sends them on purpose.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, SIG_DFL);
    platform::TemporaryFiles::removeOnSignals();

    const std::string mode = argc > 2 ? argv[1] : "";
    const QString path = QString::fromLocal8Bit(argc > 2 ? argv[2] : "");
    try {
        if (mode == "hold") return hold(path);
        if (mode == "replace" && argc == 5)
            return replaceAs(path, static_cast<uid_t>(std::stoul(argv[3])), static_cast<gid_t>(std::stoul(argv[4])));
    } catch (const core::Failure& f) {
        std::fprintf(stderr, "%s\n", f.what());
        return 1;
    }
    std::fputs("usage: output_file_child hold PATH | replace PATH UID GID\n", stderr);
    return 2;
}
