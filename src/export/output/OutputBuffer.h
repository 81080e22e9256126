#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace exporter {

// Where a sink's bytes go: one large buffer, handed on whole when full.
// The file an export writes (TargetBuffer.h) hands it to its target; a chunk
// formatted on a reading thread (ChunkBuffer.h) keeps it in memory. The
// hot path, append, is the same inline code for both.
class OutputBuffer {
public:
    static constexpr std::size_t kBufferSize = 1 << 20;

    virtual ~OutputBuffer() = default;

    void append(const char* data, std::size_t size) {
        if (size > capacity_ - used_) {
            spill(data, size);
            return;
        }
        std::memcpy(buffer_.get() + used_, data, size);
        used_ += size;
    }
    void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }

    // Room for size more bytes in the buffer, for a writer that copies into
    // it itself, then calls wrote(size); what the buffer held is handed on
    // first when they do not fit. nullptr when size is more than the whole
    // buffer takes: append() them instead.
    char* room(std::size_t size) {
        if (size > capacity_ - used_) return roomAfterFlush(size);
        return buffer_.get() + used_;
    }
    void wrote(std::size_t size) { used_ += size; }

    // Bytes appended so far.
    std::size_t size() const { return written_ + used_; }

protected:
    explicit OutputBuffer(std::size_t capacity) : buffer_(new char[capacity]), capacity_(capacity) {}
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // What append does with bytes that do not fit.
    virtual void spill(const char* data, std::size_t size) = 0;
    // What room does when they do not fit.
    virtual char* roomAfterFlush(std::size_t size) = 0;

    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    std::size_t written_ = 0;  // bytes handed on so far
};

}  // namespace exporter
