#pragma once

#include "export/output/OutputTarget.h"
#include "export/output/Sha256.h"

#include <QByteArray>

#include <memory>

namespace exporter {

// A target that hashes (SHA-256) the bytes on their way to the one it
// wraps, and passes everything else on. A file a library wrote by name
// gets no bytes through write(): it is read back once finished.
class HashingTarget : public OutputTarget {
public:
    explicit HashingTarget(std::unique_ptr<OutputTarget> target);

    void write(const char* data, std::size_t size) override;
    void finish() override;
    void park() override { target_->park(); }
    void commitAlone() override { target_->commitAlone(); }
    void checkCommit() const override { target_->checkCommit(); }
    void commit() override { target_->commit(); }
    void rollBack() noexcept override { target_->rollBack(); }
    void release() noexcept override { target_->release(); }
    void discard() noexcept override { target_->discard(); }
    void interruptWrites() noexcept override { target_->interruptWrites(); }
    QByteArray localPath() const override { return target_->localPath(); }
    std::size_t sizeOnDisk() const override;
    QStringList warnings() const override { return target_->warnings(); }

    // After finish(): the file's SHA-256, as lower-case hex.
    QByteArray sha256() const { return digest_; }
    // After finish(): the bytes the file holds.
    std::size_t size() const { return size_; }

private:
    void hashFile(const QByteArray& path);

    std::unique_ptr<OutputTarget> target_;
    Sha256 hash_;
    std::size_t size_ = 0;
    QByteArray digest_;
};

}  // namespace exporter
