#pragma once

#include "export/output/Compressor.h"
#include "export/output/OutputBuffer.h"

#include <QByteArray>

#include <memory>

namespace exporter {

class OutputTarget;

// The buffer a file's bytes are appended to on their way to its target,
// through a compressor when one is chosen: one large buffer, handed on
// whole when full.
class TargetBuffer : public OutputBuffer {
public:
    explicit TargetBuffer(OutputTarget& target, std::unique_ptr<Compressor> compressor = nullptr);
    ~TargetBuffer() override { abandon(); }

    // The last byte is appended: what is buffered goes on, the compression
    // ends, the target is finished and the buffer freed.
    void finish();
    // Stops at once and drops what is pending. Never throws.
    void abandon() noexcept;
    OutputTarget& target() { return target_; }
    // Where a library may write the file by name, when nothing stands
    // between it and the target; empty otherwise.
    QByteArray localPath() const;
    // After finish(): the bytes the target took, compressed where they were.
    std::size_t bytesSent() const { return sent_; }

protected:
    void spill(const char* data, std::size_t size) override;
    char* roomAfterFlush(std::size_t size) override;

private:
    void flush();

    OutputTarget& target_;
    std::unique_ptr<Compressor> compressor_;
    std::size_t sent_ = 0;
};

}  // namespace exporter
