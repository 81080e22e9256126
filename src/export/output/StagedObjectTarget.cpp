/*
 * Commits a staged local file by uploading it as an object through a target from the opener. The
 * upload target is created only in commit(), so rollBack(), release() and discard() reach it only
 * once commit() has opened it. write() always fails because the staged file is complete, and
 * checkCommit() only checks that the file is still a regular file.
 */
#include "export/output/StagedObjectTarget.h"

#include "export/output/Descriptor.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace exporter {
namespace {

// Read size for copying the staged file into the upload: 1 MiB per write.
constexpr qint64 kRead = qint64{1} << 20;

}  // namespace

StagedObjectTarget::StagedObjectTarget(QByteArray staged, QString object, const TargetOpener& opener,
                                       std::stop_token stop)
    : staged_(std::move(staged)), object_(std::move(object)), opener_(opener), stop_(std::move(stop)) {}

void StagedObjectTarget::write(const char*, std::size_t) {
    failOutput(EBADF, QStringLiteral("The staged file \"%1\" is finished.").arg(QFile::decodeName(staged_)));
}

void StagedObjectTarget::checkCommit() const {
    struct stat st {};
    if (::stat(staged_.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        failOutput(ENOENT, QStringLiteral("The kept part \"%1\" is gone.").arg(QFile::decodeName(staged_)));
}

void StagedObjectTarget::commit() {
    QFile file(QFile::decodeName(staged_));
    if (!file.open(QIODevice::ReadOnly))
        failOutput(ENOENT, QStringLiteral("The kept part \"%1\" cannot be read: %2.")
                               .arg(file.fileName(), file.errorString()));
    // The upload is opened only now, so no upload exists for an export that never reaches commit.
    upload_ = opener_.open(object_, stop_);
    try {
        QByteArray chunk(kRead, Qt::Uninitialized);
        // The loop stops when read returns 0 at end of file or -1 on error; the check below tells
        // the two apart.
        for (qint64 n; (n = file.read(chunk.data(), kRead)) > 0;) upload_->write(chunk.constData(), std::size_t(n));
        if (file.error() != QFileDevice::NoError)
            failOutput(EIO, QStringLiteral("The kept part \"%1\" cannot be read: %2.")
                                .arg(file.fileName(), file.errorString()));
        upload_->finish();
        upload_->commit();
    } catch (...) {
        // No half upload is left for the store to keep.
        upload_->discard();
        upload_.reset();
        throw;
    }
}

void StagedObjectTarget::rollBack() noexcept {
    if (upload_) upload_->rollBack();
}

void StagedObjectTarget::release() noexcept {
    if (upload_) upload_->release();
    ::unlink(staged_.constData());
}

void StagedObjectTarget::discard() noexcept {
    if (upload_) upload_->discard();
}

std::size_t StagedObjectTarget::sizeOnDisk() const {
    struct stat st {};
    return ::stat(staged_.constData(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

}  // namespace exporter
