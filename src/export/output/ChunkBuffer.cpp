/*
 * Grows the chunk's one buffer, in place of a flush, when OutputBuffer spills bytes or asks for
 * room, so the whole chunk stays contiguous for bytes().
 */
#include "export/output/ChunkBuffer.h"

#include <algorithm>

namespace exporter {

void ChunkBuffer::grow(std::size_t needed) {
    // Doubles, unless the new bytes need more: 64 used of 64 plus 200 needed gives max(128, 264) =
    // 264.
    const std::size_t capacity = std::max(capacity_ * 2, used_ + needed);
    std::unique_ptr<char[]> bigger(new char[capacity]);
    std::memcpy(bigger.get(), buffer_.get(), used_);
    buffer_ = std::move(bigger);
    capacity_ = capacity;
}

void ChunkBuffer::spill(const char* data, std::size_t size) {
    grow(size);
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
}

char* ChunkBuffer::roomAfterFlush(std::size_t size) {
    grow(size);
    return buffer_.get() + used_;
}

}  // namespace exporter
