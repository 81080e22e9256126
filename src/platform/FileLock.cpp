/*
 * Takes an exclusive, non-blocking flock on a file opened read-write. The file is created with
 * mode 0644 when missing. The descriptor stays open, since closing it drops the lock.
 */
#include "platform/FileLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

bool FileLock::take(const QString& path, QString& error) {
    fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    // EWOULDBLOCK means another process holds the lock.
    error = errno == EWOULDBLOCK ? QString::fromLatin1(kHeld) : QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd_);
    // Reset so the destructor closes nothing.
    fd_ = -1;
    return false;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
