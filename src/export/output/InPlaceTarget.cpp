#include "export/output/InPlaceTarget.h"

#include "export/output/TargetPath.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace exporter {

bool isStandardOutput(const QString& path) {
    return path == QLatin1String("-") || path == QLatin1String("/dev/stdout") || path == QLatin1String("/dev/fd/1") ||
           path == QLatin1String("/proc/self/fd/1");
}

std::unique_ptr<InPlaceTarget> InPlaceTarget::standardOutput(const QString& path, std::stop_token stop) {
    // Its own descriptor for the same open file: a ">>" redirect keeps
    // appending, and nothing is truncated or renamed over.
    std::unique_ptr<InPlaceTarget> target(new InPlaceTarget);
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) failOutputNow(QStringLiteral("Standard output cannot be written%1 (%2)."), QString());
    target->file_.adopt(fd, path, std::move(stop));
    target->file_.interruptOnStop();
    return target;
}

std::unique_ptr<InPlaceTarget> InPlaceTarget::open(const TargetPath& path, std::stop_token stop) {
    // Opened without waiting: a pipe would wait for a reader, a serial line
    // for its carrier. Once open, writes wait as usual.
    const int fd = ::open(path.resolved.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENXIO && path.isPipe())
            failOutput(ENXIO, QStringLiteral("The output file \"%1\" is a pipe that no program reads.").arg(path.shown));
        failOutputNow(QStringLiteral("The output file \"%1\" cannot be opened (%2)."), path.shown);
    }
    std::unique_ptr<InPlaceTarget> target(new InPlaceTarget);
    target->file_.adopt(fd, path.shown, std::move(stop));
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        failOutputNow(QStringLiteral("The output file \"%1\" cannot be opened (%2)."), path.shown);
    target->file_.interruptOnStop();
    return target;
}

}  // namespace exporter
