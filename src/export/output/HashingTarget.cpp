#include "export/output/HashingTarget.h"

#include "core/Failure.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace exporter {

HashingTarget::HashingTarget(std::unique_ptr<OutputTarget> target) : target_(std::move(target)) {}

void HashingTarget::write(const char* data, std::size_t size) {
    target_->write(data, size);
    // Counted once the target took them: a failed write fails the export anyway.
    hash_.add(data, size);
    size_ += size;
}

void HashingTarget::finish() {
    // Read back while the target still holds it open: an unnamed file has
    // no other name.
    const QByteArray path = target_->localPath();
    target_->finish();
    if (size_ == 0 && !path.isEmpty() && target_->sizeOnDisk() > 0) hashFile(path);
    digest_ = hash_.hex();
}

std::size_t HashingTarget::sizeOnDisk() const { return target_->sizeOnDisk(); }

void HashingTarget::hashFile(const QByteArray& path) {
    const QString name = QFile::decodeName(path);
    QString error;
    if (!hash_.addFile(name, error))
        throw core::Failure(core::fileError(QFile::exists(name) ? EIO : ENOENT),
                            QStringLiteral("The file written cannot be read back to be hashed: ") + error);
    size_ = static_cast<std::size_t>(QFileInfo(name).size());
}

}  // namespace exporter
