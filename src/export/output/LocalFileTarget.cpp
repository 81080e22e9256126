#include "export/output/LocalFileTarget.h"

#include "export/output/FileProperties.h"
#include "export/output/HiddenNames.h"
#include "export/output/TargetPath.h"
#include "platform/TemporaryFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// POSIX implementation. A Windows build would create the temporary file
// with CreateFileW beside the target and swap it in with ReplaceFileW.

namespace exporter {
namespace {

QByteArray procPath(int fd) { return "/proc/self/fd/" + QByteArray::number(fd); }

}  // namespace

LocalFileTarget::LocalFileTarget(const TargetPath& path, const Options& options, std::stop_token stop)
    : final_(path.resolved) {
    const QByteArray dir = dirOf(final_);
    struct stat dst {};
    if (::stat(dir.constData(), &dst) != 0 || !S_ISDIR(dst.st_mode))
        failOutput(ENOENT, QStringLiteral("The folder of the output file \"%1\" does not exist.").arg(path.shown));
    folderDevice_ = dst.st_dev;
    folderInode_ = dst.st_ino;
    // What the final rename needs, known now rather than after every row:
    // a folder that takes new files, and in a sticky one (such as /tmp) a
    // file that the superuser, the folder's owner or the file's owner replaces.
    if (::faccessat(AT_FDCWD, dir.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        failOutputNow(QStringLiteral("The output file \"%1\" cannot be created: no new file may be made in its "
                                     "folder (%2)."),
                      path.shown);
    if (path.exists) checkStickyFolder(dst, path.status, path.shown);
    file_.adopt(-1, path.shown, std::move(stop));
    create(path, options);
    if (path.exists) keepProperties(file_.fd(), path.status, final_, path.shown, warnings_);
}

void LocalFileTarget::create(const TargetPath& path, const Options& options) {
    // A new file gets the usual bits less the umask; a replacement starts
    // private and takes the old file's bits from it.
    const mode_t createMode = path.exists ? 0600 : 0666;
    const auto cannotCreate = [&](int error) {
        failOutput(error, QStringLiteral("The output file \"%1\" cannot be created (%2).")
                              .arg(path.shown, systemText(error)));
    };
    int fd = -1;
#ifdef O_TMPFILE
    // Without a name the temporary file cannot outlive the program.
    if (!options.namedTemporary) {
        fd = ::open(dirOf(final_).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
        anonymous_ = fd >= 0;
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            cannotCreate(errno);
    }
#else
    (void)options;
#endif
    if (fd < 0) {
        const auto open = [&](const char* name) {
            fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
            return fd >= 0;
        };
        if (const int error = createUnderFreshName(final_, open, tempName_, held_)) cannotCreate(error);
    }
    file_.adopt(fd, path.shown, file_.stop());
}

void LocalFileTarget::write(const char* data, std::size_t size) {
    file_.write(data, size);
    written_ += size;
#ifdef __linux__
    // Start writing back to disk while rows still arrive, so the sync
    // before the swap has little left to wait for.
    if (written_ - synced_ >= kWritebackChunk) {
        ::sync_file_range(file_.fd(), static_cast<off_t>(synced_), static_cast<off_t>(written_ - synced_),
                          SYNC_FILE_RANGE_WRITE);
        synced_ = written_;
    }
#endif
}

void LocalFileTarget::finish() {
    if (finished_) return;
    if (::fdatasync(file_.fd()) != 0) file_.failWrite(errno);
    finished_ = true;
}

void LocalFileTarget::commitAlone() {
    finish();
    if (anonymous_) {
        // A new target takes its name at once; an existing one is replaced
        // through a name given right before the swap.
        if (::linkat(AT_FDCWD, procPath(file_.fd()).constData(), AT_FDCWD, final_.constData(), AT_SYMLINK_FOLLOW) ==
            0) {
            file_.close();
            return;
        }
        if (errno != EEXIST) file_.failWrite(errno);
        nameAnonymous();
    }
    if (::rename(tempName_.constData(), final_.constData()) != 0) file_.failWrite(errno);
    tempName_.clear();
    platform::TemporaryFiles::release(held_);
    held_ = -1;
    file_.close();
}

void LocalFileTarget::nameAnonymous() {
    if (!anonymous_) return;
    const QByteArray proc = procPath(file_.fd());
    const auto linkAs = [&](const char* name) {
        return ::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
    };
    if (const int error = createUnderFreshName(final_, linkAs, tempName_, held_)) file_.failWrite(error);
    anonymous_ = false;
}

void LocalFileTarget::park() {
    finish();
    if (!file_.isOpen()) return;
    nameAnonymous();
    file_.close();
}

void LocalFileTarget::checkCommit() const {
    const QByteArray dir = dirOf(final_);
    const QString& shown = file_.shown();
    struct stat folder {};
    if (::stat(dir.constData(), &folder) != 0 || folder.st_dev != folderDevice_ || folder.st_ino != folderInode_)
        failOutput(ENOENT, QStringLiteral("The folder of the output file \"%1\" was moved or replaced during the "
                                          "export.")
                               .arg(shown));
    if (::faccessat(AT_FDCWD, dir.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        failOutputNow(QStringLiteral("The output file \"%1\" cannot be replaced: its folder takes no new files (%2)."),
                      shown);
    struct statx target {};
    if (::statx(AT_FDCWD, final_.constData(), 0, STATX_BASIC_STATS, &target) != 0) return;  // no old file
    if (target.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND))
        failOutput(EPERM, QStringLiteral("The output file \"%1\" cannot be replaced: it is %2.")
                              .arg(shown, target.stx_attributes & STATX_ATTR_IMMUTABLE
                                              ? QStringLiteral("immutable")
                                              : QStringLiteral("append-only")));
    struct stat old {};
    if (::stat(final_.constData(), &old) == 0) checkStickyFolder(folder, old, shown);
}

void LocalFileTarget::commit() {
    finish();
    if (file_.isOpen()) nameAnonymous();
    // Exchanged, the hidden name holds the old file until every file is in
    // place; where the file system cannot exchange, a second name of the
    // old file does.
    if (::renameat2(AT_FDCWD, tempName_.constData(), AT_FDCWD, final_.constData(), RENAME_EXCHANGE) == 0) {
        swapped_ = hadOld_ = true;
        return;
    }
    if (errno == ENOENT) {  // no old file: the new one takes the name
        if (::rename(tempName_.constData(), final_.constData()) != 0) file_.failWrite(errno);
        platform::TemporaryFiles::release(held_);
        held_ = -1;
        tempName_.clear();
        swapped_ = true;
        return;
    }
    if (errno != EINVAL && errno != ENOSYS) file_.failWrite(errno);
    swapByLink();
}

void LocalFileTarget::swapByLink() {
    QByteArray second;
    int secondSlot = -1;
    const auto linkOld = [&](const char* name) { return ::link(final_.constData(), name) == 0; };
    if (const int error = createUnderFreshName(final_, linkOld, second, secondSlot)) file_.failWrite(error);
    if (::rename(tempName_.constData(), final_.constData()) != 0) {
        const int error = errno;
        ::unlink(second.constData());
        platform::TemporaryFiles::release(secondSlot);
        file_.failWrite(error);
    }
    platform::TemporaryFiles::release(held_);
    tempName_ = second;
    held_ = secondSlot;
    swapped_ = hadOld_ = true;
}

void LocalFileTarget::rollBack() noexcept {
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

void LocalFileTarget::release() noexcept {
    swapped_ = hadOld_ = false;
    dropHiddenName();
    file_.closeQuietly();
}

void LocalFileTarget::dropHiddenName() noexcept {
    if (!tempName_.isEmpty()) ::unlink(tempName_.constData());
    tempName_.clear();
    platform::TemporaryFiles::release(held_);
    held_ = -1;
}

void LocalFileTarget::discard() noexcept {
    file_.closeQuietly();
    dropHiddenName();
    anonymous_ = false;
    finished_ = false;
    swapped_ = hadOld_ = false;
}

std::size_t LocalFileTarget::sizeOnDisk() const {
    struct stat st {};
    if (file_.isOpen() ? ::fstat(file_.fd(), &st) != 0 : ::stat(tempName_.constData(), &st) != 0) return 0;
    return static_cast<std::size_t>(st.st_size);
}

QByteArray LocalFileTarget::localPath() const {
    if (!file_.isOpen()) return QByteArray();
    if (anonymous_) return procPath(file_.fd());
    return tempName_;
}

}  // namespace exporter
