#include "export/output/StagedFileTarget.h"

#include "export/output/Descriptor.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exporter {
namespace {

QString shownOf(const QByteArray& path) { return QFile::decodeName(path); }

}  // namespace

StagedFileTarget::StagedFileTarget(QByteArray staged, QByteArray target, bool inPlace)
    : staged_(std::move(staged)), target_(std::move(target)), inPlace_(inPlace) {}

void StagedFileTarget::write(const char*, std::size_t) {
    failOutput(EBADF, QStringLiteral("The staged file \"%1\" is finished.").arg(shownOf(staged_)));
}

void StagedFileTarget::checkCommit() const {
    struct stat st {};
    if (inPlace_) {
        if (::stat(target_.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            failOutput(ENOENT, QStringLiteral("The kept part \"%1\" is gone.").arg(shownOf(target_)));
        return;
    }
    if (::stat(staged_.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        failOutput(ENOENT, QStringLiteral("The kept part \"%1\" is gone.").arg(shownOf(staged_)));
    // An exchange would put a folder into the staging name.
    if (::lstat(target_.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        failOutput(EISDIR, QStringLiteral("The output file \"%1\" cannot be replaced: it is no regular file.")
                               .arg(shownOf(target_)));
}

void StagedFileTarget::commit() {
    if (inPlace_) {
        // What the staging name holds now is the file it replaced.
        struct stat st {};
        hadOld_ = ::lstat(staged_.constData(), &st) == 0;
        return;
    }
    // Exchanged, the staging name holds the old file until every file is
    // in place.
    if (::renameat2(AT_FDCWD, staged_.constData(), AT_FDCWD, target_.constData(), RENAME_EXCHANGE) == 0) {
        committed_ = hadOld_ = true;
        return;
    }
    int error = errno;
    if (error == ENOENT) {  // no old file: the staged one takes the name
        if (::rename(staged_.constData(), target_.constData()) == 0) {
            committed_ = true;
            return;
        }
        error = errno;
    }
    failOutput(error, QStringLiteral("The output file \"%1\" cannot be replaced (%2).")
                          .arg(shownOf(target_), systemText(error)));
}

void StagedFileTarget::rollBack() noexcept {
    // In place before this run: the old file is not this run's to bring back.
    if (inPlace_) hadOld_ = false;
    if (!committed_) return;
    committed_ = false;
    if (hadOld_)
        ::renameat2(AT_FDCWD, staged_.constData(), AT_FDCWD, target_.constData(), RENAME_EXCHANGE);
    else
        ::rename(target_.constData(), staged_.constData());
    hadOld_ = false;
}

void StagedFileTarget::release() noexcept {
    if (hadOld_) ::unlink(staged_.constData());
    committed_ = hadOld_ = false;
}

std::size_t StagedFileTarget::sizeOnDisk() const {
    struct stat st {};
    if (::stat((committed_ || inPlace_ ? target_ : staged_).constData(), &st) != 0) return 0;
    return static_cast<std::size_t>(st.st_size);
}

}  // namespace exporter
