#pragma once

#include "export/output/OutputTarget.h"
#include "export/output/TargetBuffer.h"
#include "support/TestTargets.h"

#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

// A file written as the export writes one: the target its path names,
// opened as the export opens it, and the buffer in front of it.
class FileOutput {
public:
    void open(const QString& path, std::stop_token stop = {}) {
        buffer_.reset();
        target_ = testTargets()->open(path, std::move(stop));
        buffer_.emplace(*target_);
    }
    void append(std::string_view bytes) { buffer_->append(bytes); }
    void append(const char* data, std::size_t size) { buffer_->append(data, size); }
    // Every byte appended, made durable; then waiting for the commit.
    void finish() { buffer_->finish(); }
    void commit() {
        finish();
        target_->commitAlone();
    }
    void discard() noexcept {
        buffer_.reset();
        if (target_) target_->discard();
    }
    QStringList warnings() const { return target_->warnings(); }
    exporter::OutputTarget& target() { return *target_; }

private:
    std::unique_ptr<exporter::OutputTarget> target_;
    std::optional<exporter::TargetBuffer> buffer_;
};
