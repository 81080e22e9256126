/*
 * Wraps one file descriptor for an output target: write() loops until every byte is out, errors
 * are raised as core::Failure with messages naming the output, and a stop can point the descriptor
 * at /dev/null from another thread so that a waiting or later write returns. mutex_ keeps fd_
 * consistent between that redirect, adopt() and closing.
 */
#include "export/output/Descriptor.h"

#include "core/Failure.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace exporter {

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

void failOutput(int error, const QString& text) { throw core::Failure(core::fileError(error), text); }

// errno is read first, before building the message can change it.
void failOutputNow(const QString& text, const QString& path) {
    const int error = errno;
    failOutput(error, text.arg(path, systemText(error)));
}

void Descriptor::adopt(int fd, QString shown, std::stop_token stop) {
    // A descriptor already held is closed before the new one is taken over.
    closeQuietly();
    std::lock_guard lock(mutex_);
    fd_ = fd;
    shown_ = std::move(shown);
    stop_ = std::move(stop);
}

void Descriptor::write(const char* data, std::size_t size) {
    if (fd_ < 0) failOutput(EBADF, QStringLiteral("Bad file name or number"));
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            // A write interrupted by a signal is tried again unless a stop was requested.
            if (errno != EINTR) failWrite(errno);
            if (stop_.stop_requested()) core::raiseCancelled();
            continue;
        }
        // After a stop, a partial write ends the loop with a cancel instead of writing the rest.
        if (stop_.stop_requested() && static_cast<std::size_t>(n) < size) core::raiseCancelled();
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void Descriptor::close() {
    // Dropping the stop callback first waits for one that is running, so interruptWrites() cannot
    // act on the descriptor as it closes.
    stopWatch_.reset();
    int fd = -1;
    {
        std::lock_guard lock(mutex_);
        // Taking fd_ out under the lock leaves interruptWrites() nothing to redirect.
        std::swap(fd, fd_);
    }
    if (fd >= 0 && ::close(fd) != 0) failWrite(errno);
}

void Descriptor::closeQuietly() noexcept {
    stopWatch_.reset();
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void Descriptor::interruptOnStop() {
    if (!stop_.stop_possible()) return;
    stopWatch_.emplace(stop_, [this] { interruptWrites(); });
}

void Descriptor::interruptWrites() noexcept {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return;
    // dup3 swaps /dev/null in under the same descriptor number, so the writing thread's fd stays
    // valid and its writes go nowhere.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    ::dup3(null, fd_, O_CLOEXEC);
    ::close(null);
}

void Descriptor::failWrite(int error) const {
    if (error == EPIPE)
        failOutput(EPIPE, QStringLiteral("The program reading the output \"") + shown_ +
                              QStringLiteral("\" stopped reading."));
    // Past the file size limit (ulimit -f), whose signal the program
    // ignores so that the write fails instead: say which limit.
    struct rlimit limit {};
    // EFBIG gets the limit in its message only when a finite file size limit is set; otherwise it
    // falls through to the general message.
    if (error == EFBIG && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        failOutput(EFBIG, QStringLiteral("Writing the output file \"%1\" failed: the file size limit (ulimit -f) of "
                                         "%2 bytes was reached.")
                              .arg(shown_, QString::number(limit.rlim_cur)));
    failOutput(error, QStringLiteral("Writing the output file \"%1\" failed (%2).").arg(shown_, systemText(error)));
}

}  // namespace exporter
