#include "export/OutputFile.h"

#include "core/Failure.h"
#include "db/Errors.h"
#include "platform/TemporaryFiles.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

// POSIX implementation. A Windows build would create the temporary file
// with CreateFileW beside the target and swap it in with ReplaceFileW.

namespace exporter {
namespace {

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A failure of the output, by the system's error number.
[[noreturn]] void fail(int error, const QString& text) { throw core::Failure(core::fileError(error), text); }

// The failure of a call that just set errno: `text` says what failed, %1
// the path and %2 the system's words for why.
[[noreturn]] void failNow(const QString& text, const QString& path) {
    const int error = errno;
    fail(error, text.arg(path, systemText(error)));
}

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

QByteArray nameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

// The longest name, in bytes, the folder allows.
long nameMax(const QByteArray& dir) {
    const long max = ::pathconf(dir.constData(), _PC_NAME_MAX);
    return max > 0 ? max : NAME_MAX;
}

// A random 64-bit number in base 36 has at most this many letters.
constexpr qsizetype kRandomLetters = 13;

// The hidden name's start beside target: "." + its name + ".", followed by
// random letters. A name too long for that is shortened, at the start of a
// UTF-8 character, so that every name the folder allows gets a temporary one.
QByteArray hiddenStem(const QByteArray& target) {
    const QByteArray dir = dirOf(target);
    QByteArray name = nameOf(target);
    const qsizetype room = qMax<qsizetype>(1, nameMax(dir) - 2 - kRandomLetters);
    if (name.size() > room) {
        qsizetype cut = room;
        while (cut > 1 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.truncate(cut);
    }
    return dir + "/." + name + '.';
}

// Makes a file under a fresh hidden name beside target with create(name),
// trying other names while one is taken. Each name is held for removal
// before it exists, so no way out leaves it behind unseen. Returns 0, or the
// error that stopped it.
int createUnderFreshName(const QByteArray& target, const std::function<bool(const char*)>& create,
                         QByteArray& name, int& slot) {
    const QByteArray stem = hiddenStem(target);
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

// The access control list, as the kernel keeps it among the extended attributes.
constexpr char kAclName[] = "system.posix_acl_access";

// The names of path's extended attributes. False, with errno, when they
// cannot be listed.
bool attributeNames(const char* path, std::vector<QByteArray>& names) {
    QByteArray list;
    for (;;) {
        const ssize_t size = ::listxattr(path, nullptr, 0);
        if (size < 0) return false;
        list.resize(size);
        const ssize_t n = ::listxattr(path, list.data(), list.size());
        if (n >= 0) {
            list.truncate(n);
            break;
        }
        if (errno != ERANGE) return false;  // grew in between: ask again
    }
    for (const QByteArray& name : list.split('\0'))
        if (!name.isEmpty()) names.push_back(name);
    return true;
}

// One extended attribute's value, from a path or (with path null) from fd.
// False, with errno, when it cannot be read.
bool attributeValue(const char* path, int fd, const char* name, QByteArray& value) {
    const auto get = [&](void* data, std::size_t size) {
        return path ? ::getxattr(path, name, data, size) : ::fgetxattr(fd, name, data, size);
    };
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) return false;
        value.resize(size);
        const ssize_t n = get(value.data(), static_cast<std::size_t>(value.size()));
        if (n >= 0) {
            value.truncate(n);
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

// The entries of an ACL's attribute: a 4-byte version, then 8 bytes each,
// tag and permissions first, little-endian. Calls f(tag, permissions&) for
// each; false when the value is not such a list.
template <class F>
bool forEachAclEntry(QByteArray& acl, F f) {
    if (acl.size() < 4 || (acl.size() - 4) % 8 != 0 || acl[0] != 2 || acl[1] != 0 || acl[2] != 0 || acl[3] != 0)
        return false;
    for (qsizetype at = 4; at < acl.size(); at += 8) {
        auto* entry = reinterpret_cast<unsigned char*>(acl.data() + at);
        const unsigned tag = entry[0] | entry[1] << 8;
        unsigned permissions = entry[2] | entry[3] << 8;
        f(tag, permissions);
        entry[2] = static_cast<unsigned char>(permissions);
        entry[3] = static_cast<unsigned char>(permissions >> 8);
    }
    return true;
}

constexpr unsigned kAclGroupObject = 0x04;
constexpr unsigned kAclMask = 0x10;

// What the owning group may do under an ACL: its entry as the mask lets it
// through. -1 when the value cannot be read.
int aclGroupRights(QByteArray acl) {
    unsigned group = 07;
    unsigned mask = 07;
    const bool read = forEachAclEntry(acl, [&](unsigned tag, unsigned& permissions) {
        if (tag == kAclGroupObject) group = permissions & 07;
        if (tag == kAclMask) mask = permissions & 07;
    });
    return read ? static_cast<int>(group & mask) : -1;
}

// As an editor's safe save does: the old file's owner and group where the
// process may set them (the superuser may, a user may pick a group of his
// own), its permission bits, never its set-user-ID, set-group-ID or sticky
// bit, its access control list and its other extended attributes. Where the
// group cannot be kept, the new group gets no more than everyone has, so the
// old group's rights do not pass to another one. What cannot be carried
// over is a warning.
void keepProperties(int fd, const struct stat& old, const QByteArray& oldPath, const QString& shown,
                    QStringList& warnings) {
    const auto warn = [&](const QString& what, int error) {
        warnings << QStringLiteral("The output file \"%1\" did not keep its %2 (%3).")
                        .arg(shown, what, systemText(error));
    };
    mode_t mode = old.st_mode & 0777;
    struct stat now {};
    const bool groupLost = ::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
                           ::fchown(fd, old.st_uid, old.st_gid) != 0 &&
                           ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0;

    std::vector<QByteArray> names;
    if (!attributeNames(oldPath.constData(), names) && errno != ENOTSUP)
        warn(QStringLiteral("extended attributes"), errno);
    QByteArray acl;
    bool hasAcl = false;
    for (const QByteArray& name : names) {
        QByteArray value;
        if (!attributeValue(oldPath.constData(), -1, name.constData(), value)) {
            if (errno != ENODATA) warn(QStringLiteral("extended attribute ") + QString::fromUtf8(name), errno);
            continue;
        }
        if (name == kAclName) {
            acl = value;
            hasAcl = true;
            continue;
        }
        if (::fsetxattr(fd, name.constData(), value.constData(), static_cast<std::size_t>(value.size()), 0) == 0)
            continue;
        const int error = errno;
        // One the new file has already (a security label) is no loss.
        QByteArray already;
        if (!attributeValue(nullptr, fd, name.constData(), already) || already != value)
            warn(QStringLiteral("extended attribute ") + QString::fromUtf8(name), error);
    }
    // A file that had no ACL gets none, whatever the folder's default ACL
    // gave the new one.
    if (!hasAcl) ::fremovexattr(fd, kAclName);

    // With an ACL, the mode's group bits are its mask, which may let through
    // more than the owning group had: the bits say what the group had, in
    // case the ACL cannot be set, and the ACL, set last, brings the mask back.
    if (const int group = hasAcl ? aclGroupRights(acl) : -1; group >= 0)
        mode = (mode & ~mode_t{070}) | static_cast<mode_t>(group) << 3;
    if (groupLost) {
        mode &= ~((~mode & 07) << 3);
        const unsigned others = mode & 07;
        forEachAclEntry(acl, [&](unsigned tag, unsigned& permissions) {
            if (tag == kAclGroupObject) permissions &= others;
        });
    }
    ::fchmod(fd, mode);
    if (hasAcl && ::fsetxattr(fd, kAclName, acl.constData(), static_cast<std::size_t>(acl.size()), 0) != 0)
        warn(QStringLiteral("access control list"), errno);
}

// In a folder with the sticky bit (such as /tmp) only the superuser, the
// folder's owner or the file's owner may replace the file.
void checkStickyFolder(const struct stat& folder, const struct stat& file, const QString& path) {
    const uid_t user = ::geteuid();
    if ((folder.st_mode & S_ISVTX) != 0 && user != 0 && user != folder.st_uid && user != file.st_uid)
        fail(EPERM, QStringLiteral("The output file \"%1\" cannot be replaced: it belongs to another user, in a "
                                   "folder with the sticky bit where only the file's owner, the folder's owner or "
                                   "the superuser may replace it.")
                        .arg(path));
}

}  // namespace

OutputFile::OutputFile() : OutputBuffer(kBufferSize) {}

OutputFile::~OutputFile() { discard(); }

void OutputFile::open(const QString& path) {
    discard();
    if (!buffer_) buffer_.reset(new char[kBufferSize]);
    shownPath_ = path;
    warnings_.clear();
    if (path.isEmpty()) fail(EINVAL, QStringLiteral("No output file name was given."));
    if (isStandardOutput(path)) {
        openStandardOutput();
        return;
    }
    final_ = resolve(QFile::encodeName(path));
    // Told plainly, where the system would only say the path cannot be reached.
    const qsizetype nameBytes = nameOf(final_).size();
    if (const long max = nameMax(dirOf(final_)); nameBytes > max)
        fail(ENAMETOOLONG, QStringLiteral("The name of the output file \"%1\" is too long: its folder allows names "
                                             "of at most %2 bytes, and this one has %3.")
                                  .arg(path, QString::number(max), QString::number(nameBytes)));

    struct stat st {};
    bool exists = false;
    if (::stat(final_.constData(), &st) == 0) {
        exists = true;
        if (S_ISDIR(st.st_mode))
            fail(EISDIR, QStringLiteral("The output path \"%1\" is a folder, not a file.").arg(path));
        if (!S_ISREG(st.st_mode)) {
            inPlace_ = true;
        } else if (::access(final_.constData(), W_OK) != 0) {
            const int error = errno;
            // Someone else's file in a sticky folder (such as /tmp) is
            // refused for the folder's rule, which is what to tell.
            struct stat folder {};
            if (::stat(dirOf(final_).constData(), &folder) == 0) checkStickyFolder(folder, st, path);
            fail(error, QStringLiteral("The output file \"%1\" cannot be written (%2).").arg(path, systemText(error)));
        }
    } else if (errno != ENOENT) {
        failNow(QStringLiteral("The output file \"%1\" cannot be reached (%2)."), path);
    }

    if (inPlace_) {
        openInPlace(S_ISFIFO(st.st_mode));
        return;
    }

    const QByteArray dir = dirOf(final_);
    struct stat dst {};
    if (::stat(dir.constData(), &dst) != 0 || !S_ISDIR(dst.st_mode)) {
        fail(ENOENT, QStringLiteral("The folder of the output file \"%1\" does not exist.").arg(path));
    }
    folderDevice_ = dst.st_dev;
    folderInode_ = dst.st_ino;
    // What the final rename needs, known now rather than after every row:
    // a folder that takes new files, and in a sticky one (such as /tmp) a
    // file that the superuser, the folder's owner or the file's owner replaces.
    if (::faccessat(AT_FDCWD, dir.constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        failNow(QStringLiteral("The output file \"%1\" cannot be created: no new file may be made in its folder (%2)."),
                path);
    }
    if (exists) checkStickyFolder(dst, st, path);
    // A new file gets the usual bits less the umask; a replacement starts
    // private and takes the old file's bits below.
    const mode_t createMode = exists ? 0600 : 0666;
    const auto cannotCreate = [&](int error) {
        fail(error, QStringLiteral("The output file \"%1\" cannot be created (%2).").arg(path, systemText(error)));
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
    if (exists) keepProperties(fd_, st, final_, path, warnings_);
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
        failNow(QStringLiteral("Standard output cannot be written%1 (%2)."), QString());
    watchStop();
}

void OutputFile::openInPlace(bool isPipe) {
    // Opened without waiting: a pipe would wait for a reader, a serial line
    // for its carrier. Once open, writes wait as usual.
    fd_ = ::open(final_.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
        if (errno == ENXIO && isPipe)
            fail(ENXIO, QStringLiteral("The output file \"%1\" is a pipe that no program reads.").arg(shownPath_));
        failNow(QStringLiteral("The output file \"%1\" cannot be opened (%2)."), shownPath_);
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        discard();
        fail(error, QStringLiteral("The output file \"%1\" cannot be opened (%2).").arg(shownPath_, systemText(error)));
    }
    watchStop();
}

void OutputFile::failWrite(int error) const {
    if (error == EPIPE)
        fail(EPIPE, QStringLiteral("The program reading the output \"") + shownPath_ +
                                 QStringLiteral("\" stopped reading."));
    // Past the file size limit (ulimit -f), whose signal the program
    // ignores so that the write fails instead: say which limit.
    struct rlimit limit {};
    if (error == EFBIG && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        fail(EFBIG, QStringLiteral("Writing the output file \"%1\" failed: the file size limit (ulimit -f) of "
                                            "%2 bytes was reached.")
                                 .arg(shownPath_, QString::number(limit.rlim_cur)));
    fail(error, QStringLiteral("Writing the output file \"%1\" failed (%2).").arg(shownPath_, systemText(error)));
}

void OutputFile::writeAll(const char* data, std::size_t size) {
    if (fd_ < 0) fail(EBADF, QStringLiteral("Bad file name or number"));
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno != EINTR) failWrite(errno);
            if (stop_.stop_requested()) db::raiseCancelled();
            continue;
        }
        if (stop_.stop_requested() && static_cast<std::size_t>(n) < size)
            db::raiseCancelled();
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void OutputFile::flushBuffer() {
    const std::size_t n = used_;
    used_ = 0;
    if (filter_) {
        if (n > 0) filter_->take(buffer_, n);
        written_ += n;
        return;
    }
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
    if (filter_) {
        // The filter takes whole buffers only.
        while (size > 0) {
            const std::size_t n = std::min(size, kBufferSize - used_);
            std::memcpy(buffer_.get() + used_, data, n);
            used_ += n;
            data += n;
            size -= n;
            if (used_ == kBufferSize) flushBuffer();
        }
        return;
    }
    flushBuffer();
    if (size >= kBufferSize) {
        writeAll(data, size);
        written_ += size;
    } else {
        std::memcpy(buffer_.get(), data, size);
        used_ = size;
    }
}

char* OutputFile::roomAfterFlush(std::size_t size) {
    flushBuffer();
    return size <= kBufferSize ? buffer_.get() : nullptr;
}

void OutputFile::finishWriting() {
    if (finished_) return;
    flushBuffer();
    if (filter_) filter_->finish();
    if (!inPlace_ && ::fdatasync(fd_) != 0) failWrite(errno);
    buffer_.reset();
    finished_ = true;
}

void OutputFile::commit() {
    finishWriting();
    if (inPlace_) {
        closeFile();
        return;
    }
    if (anonymous_) {
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd_);
        // A new target takes its name at once; an existing one is replaced
        // through a name given right before the swap.
        if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, final_.constData(), AT_SYMLINK_FOLLOW) == 0) {
            closeFile();
            return;
        }
        if (errno != EEXIST) failWrite(errno);
        nameAnonymous();
    }
    if (::rename(tempName_.constData(), final_.constData()) != 0) failWrite(errno);
    tempName_.clear();
    platform::TemporaryFiles::release(held_);
    held_ = -1;
    closeFile();
}

void OutputFile::nameAnonymous() {
    if (!anonymous_) return;
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd_);
    const auto linkAs = [&](const char* name) {
        return ::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
    };
    if (const int error = createUnderFreshName(final_, linkAs, tempName_, held_)) failWrite(error);
    anonymous_ = false;
}

void OutputFile::park() {
    finishWriting();
    if (inPlace_ || fd_ < 0) return;
    nameAnonymous();
    closeFile();
}

void OutputFile::checkReplaceable() const {
    if (inPlace_) return;
    const QByteArray dir = dirOf(final_);
    struct stat folder {};
    if (::stat(dir.constData(), &folder) != 0 || folder.st_dev != folderDevice_ || folder.st_ino != folderInode_)
        fail(ENOENT, QStringLiteral("The folder of the output file \"%1\" was moved or replaced during the export.")
                         .arg(shownPath_));
    if (::faccessat(AT_FDCWD, dir.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        failNow(QStringLiteral("The output file \"%1\" cannot be replaced: its folder takes no new files (%2)."),
                shownPath_);
    struct statx target {};
    if (::statx(AT_FDCWD, final_.constData(), 0, STATX_BASIC_STATS, &target) != 0) return;  // no old file
    if (target.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND))
        fail(EPERM, QStringLiteral("The output file \"%1\" cannot be replaced: it is %2.")
                        .arg(shownPath_, target.stx_attributes & STATX_ATTR_IMMUTABLE ? QStringLiteral("immutable")
                                                                                      : QStringLiteral("append-only")));
    struct stat old {};
    if (::stat(final_.constData(), &old) == 0) checkStickyFolder(folder, old, shownPath_);
}

void OutputFile::swapIn() {
    finishWriting();
    if (inPlace_) return;
    if (fd_ >= 0) nameAnonymous();
    // Exchanged, the hidden name holds the old file until every file is in
    // place; where the file system cannot exchange, a second name of the
    // old file does.
    if (::renameat2(AT_FDCWD, tempName_.constData(), AT_FDCWD, final_.constData(), RENAME_EXCHANGE) == 0) {
        swapped_ = hadOld_ = true;
        return;
    }
    if (errno == ENOENT) {  // no old file: the new one takes the name
        if (::rename(tempName_.constData(), final_.constData()) != 0) failWrite(errno);
        platform::TemporaryFiles::release(held_);
        held_ = -1;
        tempName_.clear();
        swapped_ = true;
        return;
    }
    if (errno != EINVAL && errno != ENOSYS) failWrite(errno);
    QByteArray second;
    int secondSlot = -1;
    const auto linkOld = [&](const char* name) { return ::link(final_.constData(), name) == 0; };
    if (const int error = createUnderFreshName(final_, linkOld, second, secondSlot)) failWrite(error);
    if (::rename(tempName_.constData(), final_.constData()) != 0) {
        const int error = errno;
        ::unlink(second.constData());
        platform::TemporaryFiles::release(secondSlot);
        failWrite(error);
    }
    platform::TemporaryFiles::release(held_);
    tempName_ = second;
    held_ = secondSlot;
    swapped_ = hadOld_ = true;
}

void OutputFile::putBack() noexcept {
    if (!swapped_) return;
    swapped_ = false;
    if (!hadOld_) {
        ::unlink(final_.constData());
        return;
    }
    hadOld_ = false;
    if (::renameat2(AT_FDCWD, tempName_.constData(), AT_FDCWD, final_.constData(), RENAME_EXCHANGE) == 0) return;
    if (::rename(tempName_.constData(), final_.constData()) == 0) tempName_.clear();
}

void OutputFile::dropOld() noexcept {
    swapped_ = hadOld_ = false;
    if (!tempName_.isEmpty()) ::unlink(tempName_.constData());
    tempName_.clear();
    platform::TemporaryFiles::release(held_);
    held_ = -1;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::size_t OutputFile::sizeOnDisk() const {
    struct stat st {};
    if (inPlace_) return 0;
    if (fd_ >= 0 ? ::fstat(fd_, &st) != 0 : ::stat(tempName_.constData(), &st) != 0) return 0;
    return static_cast<std::size_t>(st.st_size);
}

QByteArray OutputFile::writablePath() const {
    if (fd_ < 0 || inPlace_) return QByteArray();
    if (anonymous_) return "/proc/self/fd/" + QByteArray::number(fd_);
    return tempName_;
}

void OutputFile::closeFile() {
    stopWatch_.reset();
    int fd = -1;
    {
        std::lock_guard lock(descriptorMutex_);
        std::swap(fd, fd_);
    }
    if (fd >= 0 && ::close(fd) != 0) failWrite(errno);
}

void OutputFile::interruptWrites() noexcept {
    std::lock_guard lock(descriptorMutex_);
    if (fd_ < 0 || !inPlace_) return;
    // Whatever writes next writes into /dev/null and returns; a write that
    // waits already ends with the wake its thread is sent.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    ::dup3(null, fd_, O_CLOEXEC);
    ::close(null);
}

void OutputFile::watchStop() {
    if (!inPlace_ || !stop_.stop_possible()) return;
    stopWatch_.emplace(stop_, [this] { interruptWrites(); });
}

void OutputFile::discard() noexcept {
    // The filter may still write into the file, or wait on a pipe that
    // takes no more bytes: stopped first, its writes no longer waiting.
    interruptWrites();
    if (filter_) filter_->abandon();
    filter_.reset();
    stopWatch_.reset();
    {
        std::lock_guard lock(descriptorMutex_);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    if (!tempName_.isEmpty()) ::unlink(tempName_.constData());
    tempName_.clear();
    platform::TemporaryFiles::release(held_);
    held_ = -1;
    used_ = 0;
    written_ = 0;
    synced_ = 0;
    inPlace_ = false;
    anonymous_ = false;
    finished_ = false;
    swapped_ = hadOld_ = false;
}

}  // namespace exporter
