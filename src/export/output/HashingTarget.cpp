#include "export/output/HashingTarget.h"

#include "core/Failure.h"

#include <QFile>

#include <cerrno>

namespace exporter {

HashingTarget::HashingTarget(std::unique_ptr<OutputTarget> target) : target_(std::move(target)) {}

void HashingTarget::write(const char* data, std::size_t size) {
    target_->write(data, size);
    // Counted once the target took them: a failed write fails the export anyway.
    hash_.addData(QByteArrayView(data, static_cast<qsizetype>(size)));
    size_ += size;
}

void HashingTarget::finish() {
    // Read back while the target still holds it open: an unnamed file has
    // no other name.
    const QByteArray path = target_->localPath();
    target_->finish();
    if (size_ == 0 && !path.isEmpty() && target_->sizeOnDisk() > 0) hashFile(path);
    digest_ = hash_.result().toHex();
}

std::size_t HashingTarget::sizeOnDisk() const { return target_->sizeOnDisk(); }

void HashingTarget::hashFile(const QByteArray& path) {
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly) || !hash_.addData(&file))
        throw core::Failure(core::fileError(file.error() == QFileDevice::OpenError ? ENOENT : EIO),
                            QStringLiteral("The file written cannot be read back to be hashed: ") +
                                file.errorString());
    size_ = static_cast<std::size_t>(file.size());
}

}  // namespace exporter
