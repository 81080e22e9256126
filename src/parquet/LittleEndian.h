#pragma once

#include "parquet/AppendBytes.h"

#include <cstdint>
#include <vector>

// The 4-byte little-endian lengths the format puts before byte arrays,
// definition levels and the footer.
namespace parquet {

inline void putU32(std::uint8_t* out, std::uint32_t value) {
    for (int b = 0; b < 4; ++b) out[b] = static_cast<std::uint8_t>(value >> (8 * b));
}

template <class Bytes>
void appendU32(Bytes& out, std::uint32_t value) {
    std::uint8_t bytes[4];
    putU32(bytes, value);
    appendBytes(out, bytes, 4);
}

}  // namespace parquet
