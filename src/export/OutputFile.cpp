#include "export/OutputFile.h"

#include "shell/Failure.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// POSIX implementation. A Windows build would create the temporary file
// with CreateFileW beside the target and swap it in with ReplaceFileW.

namespace exporter {
namespace {

// Numbers of the file failures, in the numbering users of such programs know.
constexpr int kErrBadFileName = 52;
constexpr int kErrPermission = 70;
constexpr int kErrPathAccess = 75;
constexpr int kErrPathNotFound = 76;

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

[[noreturn]] void fail(int number, const QString& text) { throw shell::Failure(number, text); }

QByteArray dirOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return path.left(slash);
}

// The file a path finally names: links followed, also when the last link
// points to a file that does not exist yet.
QByteArray resolve(QByteArray path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
        if (n < 0) return path;
        QByteArray next(target, n);
        path = next.startsWith('/') ? next : dirOf(path) + '/' + next;
    }
    return path;
}

mode_t currentUmask() {
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
}

}  // namespace

OutputFile::OutputFile() : buffer_(new char[kBufferSize]) {}

OutputFile::~OutputFile() { discard(); }

void OutputFile::open(const QString& path) {
    discard();
    shownPath_ = path;
    if (path.isEmpty()) fail(kErrBadFileName, QStringLiteral("No output file name was given."));
    final_ = resolve(QFile::encodeName(path));

    struct stat st {};
    bool exists = false;
    mode_t mode = 0666;  // new files: less the umask
    if (::stat(final_.constData(), &st) == 0) {
        exists = true;
        if (S_ISDIR(st.st_mode))
            fail(kErrPathAccess, QStringLiteral("The output path \"%1\" is a folder, not a file.").arg(path));
        if (!S_ISREG(st.st_mode)) {
            inPlace_ = true;
        } else if (::access(final_.constData(), W_OK) != 0) {
            fail(kErrPermission, QStringLiteral("Permission denied: the output file \"%1\" cannot be written (%2).")
                                     .arg(path, systemText(errno)));
        }
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        fail(kErrPathNotFound, QStringLiteral("The output file \"%1\" cannot be reached (%2).").arg(path, systemText(errno)));
    }

    if (inPlace_) {
        fd_ = ::open(final_.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0)
            fail(kErrPermission, QStringLiteral("The output file \"%1\" cannot be opened (%2).").arg(path, systemText(errno)));
        return;
    }

    const QByteArray dir = dirOf(final_);
    struct stat dst {};
    if (::stat(dir.constData(), &dst) != 0 || !S_ISDIR(dst.st_mode)) {
        fail(kErrPathNotFound, QStringLiteral("The folder of the output file \"%1\" does not exist.").arg(path));
    }
#ifdef O_TMPFILE
    // Without a name the temporary file cannot outlive the program.
    fd_ = ::open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    anonymous_ = fd_ >= 0;
    if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        fail(kErrPermission, QStringLiteral("The output file \"%1\" cannot be created (%2).").arg(path, systemText(errno)));
#endif
    if (fd_ < 0) {
        QByteArray name = dir + "/." + final_.mid(final_.lastIndexOf('/') + 1) + ".XXXXXX";
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0)
            fail(kErrPermission, QStringLiteral("The output file \"%1\" cannot be created (%2).").arg(path, systemText(errno)));
        tempName_ = name;
    }
    // O_TMPFILE applied the umask to a new file already; a replaced file
    // keeps its own bits exactly.
    if (exists) ::fchmod(fd_, mode);
    else if (!anonymous_) ::fchmod(fd_, mode & ~currentUmask());
}

void OutputFile::failWrite(int error) const {
    fail(kErrPathAccess, QStringLiteral("Writing the output file \"%1\" failed (%2).").arg(shownPath_, systemText(error)));
}

void OutputFile::writeAll(const char* data, std::size_t size) {
    if (fd_ < 0) fail(kErrBadFileName, QStringLiteral("Bad file name or number"));
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            failWrite(errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void OutputFile::flushBuffer() {
    const std::size_t n = used_;
    used_ = 0;
    writeAll(buffer_.get(), n);
    written_ += n;
#ifdef __linux__
    // Start writing back to disk while rows still arrive, so the sync
    // before the swap has little left to wait for.
    if (!inPlace_ && written_ - synced_ >= kWritebackChunk) {
        ::sync_file_range(fd_, static_cast<off_t>(synced_), static_cast<off_t>(written_ - synced_),
                          SYNC_FILE_RANGE_WRITE);
        synced_ = written_;
    }
#endif
}

void OutputFile::spill(const char* data, std::size_t size) {
    flushBuffer();
    if (size >= kBufferSize) {
        writeAll(data, size);
        written_ += size;
    } else {
        std::memcpy(buffer_.get(), data, size);
        used_ = size;
    }
}

void OutputFile::commit() {
    flushBuffer();
    if (inPlace_) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) failWrite(errno);
        return;
    }
    if (::fdatasync(fd_) != 0) failWrite(errno);
    if (anonymous_) {
        // Give the finished file a name beside the target, then swap it in.
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd_);
        for (int attempt = 0; attempt < 100 && tempName_.isEmpty(); ++attempt) {
            QByteArray name = dirOf(final_) + "/." + final_.mid(final_.lastIndexOf('/') + 1) + '.' +
                              QByteArray::number(QRandomGenerator::global()->generate(), 36);
            if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
                tempName_ = name;
            else if (errno != EEXIST)
                failWrite(errno);
        }
        if (tempName_.isEmpty()) failWrite(EEXIST);
    }
    if (::rename(tempName_.constData(), final_.constData()) != 0) failWrite(errno);
    tempName_.clear();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) failWrite(errno);
}

void OutputFile::discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tempName_.isEmpty()) ::unlink(tempName_.constData());
    tempName_.clear();
    used_ = 0;
    written_ = 0;
    synced_ = 0;
    inPlace_ = false;
    anonymous_ = false;
}

}  // namespace exporter
