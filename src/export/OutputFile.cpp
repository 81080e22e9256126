#include "export/OutputFile.h"

#include "core/Failure.h"
#include "platform/TemporaryFiles.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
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
constexpr int kErrCancelled = 287;  // a wait given up on purpose

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

[[noreturn]] void fail(int number, const QString& text) { throw core::Failure(number, text); }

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

// Set to 1, every export takes the path used where the file system cannot
// create a file without a name, so that tests cover it on any file system.
bool namedTemporaryForced() {
    static const bool forced = qEnvironmentVariableIntValue("STAVRIX_NAMED_TEMP_FILES") == 1;
    return forced;
}

// Makes a file under a fresh hidden name beside target with create(name),
// trying other names while one is taken. Each name is held for removal
// before it exists, so no way out leaves it behind unseen. Returns 0, or the
// error that stopped it.
int createUnderFreshName(const QByteArray& target, const std::function<bool(const char*)>& create,
                         QByteArray& name, int& slot) {
    const QByteArray stem = dirOf(target) + "/." + target.mid(target.lastIndexOf('/') + 1) + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate = stem + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const int held = platform::TemporaryFiles::hold(candidate.constData());
        if (create(candidate.constData())) {
            name = candidate;
            slot = held;
            return 0;
        }
        const int error = errno;
        platform::TemporaryFiles::release(held);
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

// As an editor's safe save does: the old file's owner and group where the
// process may set them (the superuser may, a user may pick a group of his
// own), and its permission bits, never its set-user-ID, set-group-ID or
// sticky bit. Where the group cannot be kept, the new group gets no more
// than everyone has, so the old group's rights do not pass to another one.
void keepOwnerAndMode(int fd, const struct stat& old) {
    mode_t mode = old.st_mode & 0777;
    struct stat now {};
    if (::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
        mode &= ~((~mode & 07) << 3);
    ::fchmod(fd, mode);
}

}  // namespace

OutputFile::OutputFile() : buffer_(new char[kBufferSize]) {}

OutputFile::~OutputFile() { discard(); }

void OutputFile::open(const QString& path) {
    discard();
    if (!buffer_) buffer_.reset(new char[kBufferSize]);
    shownPath_ = path;
    if (path.isEmpty()) fail(kErrBadFileName, QStringLiteral("No output file name was given."));
    if (isStandardOutput(path)) {
        openStandardOutput();
        return;
    }
    final_ = resolve(QFile::encodeName(path));

    struct stat st {};
    bool exists = false;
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
    } else if (errno != ENOENT) {
        fail(kErrPathNotFound, QStringLiteral("The output file \"%1\" cannot be reached (%2).").arg(path, systemText(errno)));
    }

    if (inPlace_) {
        openInPlace(S_ISFIFO(st.st_mode));
        return;
    }

    const QByteArray dir = dirOf(final_);
    struct stat dst {};
    if (::stat(dir.constData(), &dst) != 0 || !S_ISDIR(dst.st_mode)) {
        fail(kErrPathNotFound, QStringLiteral("The folder of the output file \"%1\" does not exist.").arg(path));
    }
    // A new file gets the usual bits less the umask; a replacement starts
    // private and takes the old file's bits below.
    const mode_t createMode = exists ? 0600 : 0666;
    const auto cannotCreate = [&](int error) {
        fail(kErrPermission, QStringLiteral("The output file \"%1\" cannot be created (%2).").arg(path, systemText(error)));
    };
#ifdef O_TMPFILE
    // Without a name the temporary file cannot outlive the program.
    if (!namedTemporaryForced()) {
        fd_ = ::open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
        anonymous_ = fd_ >= 0;
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) cannotCreate(errno);
    }
#endif
    if (fd_ < 0) {
        const int error = createUnderFreshName(
            final_,
            [&](const char* name) {
                fd_ = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
                return fd_ >= 0;
            },
            tempName_, held_);
        if (error != 0) cannotCreate(error);
    }
    if (exists) keepOwnerAndMode(fd_, st);
}

bool OutputFile::isStandardOutput(const QString& path) {
    return path == QLatin1String("-") || path == QLatin1String("/dev/stdout") || path == QLatin1String("/dev/fd/1") ||
           path == QLatin1String("/proc/self/fd/1");
}

void OutputFile::openStandardOutput() {
    // Its own descriptor for the same open file: a ">>" redirect keeps
    // appending, and nothing is truncated or renamed over.
    final_ = QByteArrayLiteral("/dev/stdout");
    inPlace_ = true;
    fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0)
        fail(kErrBadFileName, QStringLiteral("Standard output cannot be written (%1).").arg(systemText(errno)));
}

void OutputFile::openInPlace(bool isPipe) {
    // Opened without waiting: a pipe would wait for a reader, a serial line
    // for its carrier. Once open, writes wait as usual.
    fd_ = ::open(final_.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
        if (errno == ENXIO && isPipe)
            fail(kErrPathAccess, QStringLiteral("The output file \"%1\" is a pipe that no program reads.").arg(shownPath_));
        fail(kErrPermission,
             QStringLiteral("The output file \"%1\" cannot be opened (%2).").arg(shownPath_, systemText(errno)));
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        discard();
        fail(kErrPermission,
             QStringLiteral("The output file \"%1\" cannot be opened (%2).").arg(shownPath_, systemText(error)));
    }
}

void OutputFile::failWrite(int error) const {
    if (error == EPIPE)
        fail(kErrReaderGone, QStringLiteral("The program reading the output \"") + shownPath_ +
                                 QStringLiteral("\" stopped reading."));
    fail(kErrPathAccess, QStringLiteral("Writing the output file \"%1\" failed (%2).").arg(shownPath_, systemText(error)));
}

void OutputFile::writeAll(const char* data, std::size_t size) {
    if (fd_ < 0) fail(kErrBadFileName, QStringLiteral("Bad file name or number"));
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno != EINTR) failWrite(errno);
            if (stop_ != nullptr && stop_->load()) fail(kErrCancelled, QStringLiteral("Cancelled."));
            continue;
        }
        if (stop_ != nullptr && stop_->load() && static_cast<std::size_t>(n) < size)
            fail(kErrCancelled, QStringLiteral("Cancelled."));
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

void OutputFile::finishWriting() {
    flushBuffer();
    if (!inPlace_ && ::fdatasync(fd_) != 0) failWrite(errno);
    buffer_.reset();
}

void OutputFile::commit() {
    flushBuffer();
    if (inPlace_) {
        closeFile();
        return;
    }
    if (::fdatasync(fd_) != 0) failWrite(errno);
    if (anonymous_) {
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd_);
        const auto linkAs = [&](const char* name) {
            return ::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
        };
        // A new target takes its name at once; an existing one is replaced
        // through a name given right before the swap.
        if (linkAs(final_.constData())) {
            closeFile();
            return;
        }
        if (errno != EEXIST) failWrite(errno);
        if (const int error = createUnderFreshName(final_, linkAs, tempName_, held_)) failWrite(error);
    }
    if (::rename(tempName_.constData(), final_.constData()) != 0) failWrite(errno);
    tempName_.clear();
    platform::TemporaryFiles::release(held_);
    held_ = -1;
    closeFile();
}

void OutputFile::closeFile() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) failWrite(errno);
}

void OutputFile::discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tempName_.isEmpty()) ::unlink(tempName_.constData());
    tempName_.clear();
    platform::TemporaryFiles::release(held_);
    held_ = -1;
    used_ = 0;
    written_ = 0;
    synced_ = 0;
    inPlace_ = false;
    anonymous_ = false;
}

}  // namespace exporter
