#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The encodings beyond PLAIN and the dictionary, each made from a page's
// values as PLAIN has them (little-endian numbers one after another, or
// byte arrays each after its 4-byte length) and appended to `out`.
namespace parquet {

// DELTA_BINARY_PACKED of `count` INT32 (`width` 4) or INT64 (`width` 8)
// values: blocks of 128 differences from the value before, each block less
// its smallest difference, in 4 miniblocks of the bits their largest needs.
// Differences wrap around in the type's own width, as readers add them
// back, so no miniblock needs more bits than the type has.
void appendDeltaBinaryPacked(const std::uint8_t* plain, std::size_t count, std::size_t width,
                             std::vector<std::uint8_t>& out);

// BYTE_STREAM_SPLIT of `count` values of `width` bytes: the first byte of
// every value, then every second byte, and so on. No smaller by itself,
// but a codec finds the slowly changing bytes (a float's sign and
// exponent) together.
void appendByteStreamSplit(const std::uint8_t* plain, std::size_t count, std::size_t width,
                           std::vector<std::uint8_t>& out);

// DELTA_LENGTH_BYTE_ARRAY of the `size` bytes of length-prefixed values:
// their lengths DELTA_BINARY_PACKED, then their bytes one after another.
// `lengths` is scratch space.
void appendDeltaLengthByteArray(const std::uint8_t* plain, std::size_t size, std::vector<std::uint8_t>& out,
                                std::vector<std::uint8_t>& lengths);

}  // namespace parquet
