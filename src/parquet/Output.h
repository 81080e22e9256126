#pragma once

#include "parquet/ByteSink.h"

#include <cstdint>

namespace parquet {

// The caller's sink and how far into the file it has got, for the offsets
// the footer records.
class Output {
public:
    explicit Output(ByteSink& sink) : sink_(sink) {}

    void write(const void* data, std::size_t size) {
        sink_.write(data, size);
        offset_ += static_cast<std::int64_t>(size);
    }
    std::int64_t offset() const { return offset_; }

private:
    ByteSink& sink_;
    std::int64_t offset_ = 0;
};

}  // namespace parquet
