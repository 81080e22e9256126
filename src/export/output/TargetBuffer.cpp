/*
 * Moves a file's bytes to its output target, either directly or through a compressor. The
 * inherited buffer calls spill() and roomAfterFlush() when its own space runs out, and both go
 * through flush(). written_ counts bytes handed on before compression; finish() stores in sent_
 * what the target finally took and frees the buffer.
 */
#include "export/output/TargetBuffer.h"

#include "export/output/OutputTarget.h"

#include <algorithm>

namespace exporter {

TargetBuffer::TargetBuffer(OutputTarget& target, std::unique_ptr<Compressor> compressor)
    : OutputBuffer(kBufferSize), target_(target), compressor_(std::move(compressor)) {}

void TargetBuffer::flush() {
    const std::size_t n = used_;
    // used_ is cleared before the bytes are handed on, so a throw from the target or compressor
    // leaves the buffer empty.
    used_ = 0;
    if (compressor_) {
        if (n > 0) compressor_->take(buffer_, n);
    } else {
        target_.write(buffer_.get(), n);
    }
    written_ += n;
}

void TargetBuffer::spill(const char* data, std::size_t size) {
    if (compressor_) {
        // The compressor takes whole buffers only.
        while (size > 0) {
            // With used_ at kBufferSize - 10 and 25 bytes to spill, 10 bytes fill the buffer,
            // which is flushed, and the other 15 start the next one.
            const std::size_t n = std::min(size, kBufferSize - used_);
            std::memcpy(buffer_.get() + used_, data, n);
            used_ += n;
            data += n;
            size -= n;
            if (used_ == kBufferSize) flush();
        }
        return;
    }
    flush();
    // Data at least one buffer long goes straight to the target without a copy; shorter data
    // starts the freshly emptied buffer.
    if (size >= kBufferSize) {
        target_.write(data, size);
        written_ += size;
    } else {
        std::memcpy(buffer_.get(), data, size);
        used_ = size;
    }
}

char* TargetBuffer::roomAfterFlush(std::size_t size) {
    flush();
    // nullptr tells the caller that the request is larger than the whole buffer.
    return size <= kBufferSize ? buffer_.get() : nullptr;
}

void TargetBuffer::finish() {
    // A freed buffer marks finish() as done, so a second call does nothing.
    if (!buffer_) return;
    flush();
    sent_ = written_;
    if (compressor_) {
        compressor_->finish();
        sent_ = compressor_->bytesWritten();
    }
    // Dropping the compressor here leaves the destructor's abandon() nothing to stop.
    compressor_.reset();
    target_.finish();
    buffer_.reset();
    capacity_ = 0;
}

void TargetBuffer::abandon() noexcept {
    // The compressor may still write into the target, or wait on a pipe
    // that takes no more bytes: its writes stop waiting first.
    if (!compressor_) return;
    target_.interruptWrites();
    compressor_->abandon();
    compressor_.reset();
}

// A compressor changes the bytes on their way to the target, so the target's path would not hold
// the file as written.
QByteArray TargetBuffer::localPath() const { return compressor_ ? QByteArray() : target_.localPath(); }

}  // namespace exporter
