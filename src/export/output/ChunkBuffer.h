#pragma once

#include "export/output/OutputBuffer.h"

#include <string_view>

namespace exporter {

// The bytes of one chunk of rows, formatted on a reading thread before the
// file they go into is ready for them: one buffer that grows as needed
// (made about the chunk's size, it seldom does).
class ChunkBuffer : public OutputBuffer {
public:
    explicit ChunkBuffer(std::size_t capacity) : OutputBuffer(capacity) {}

    std::string_view bytes() const { return {buffer_.get(), used_}; }
    // Empty again, keeping its memory for the next chunk.
    void clear() { used_ = 0; }

protected:
    void spill(const char* data, std::size_t size) override;
    char* roomAfterFlush(std::size_t size) override;

private:
    void grow(std::size_t needed);
};

}  // namespace exporter
