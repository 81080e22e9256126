#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The RLE/bit-packed hybrid that carries definition levels and dictionary
// indices: a run of 8 or more equal values is one repeated value, the rest
// goes bit-packed in groups of 8.
namespace parquet {

// An unsigned LEB128 number, as run headers and the delta encodings'
// headers carry them.
void appendVarint(std::vector<std::uint8_t>& out, std::uint64_t value);

// Bits that values up to `maxValue` need; at least 1, which every reader
// takes.
int bitWidth(std::uint32_t maxValue);

void appendHybrid(const std::uint8_t* values, std::size_t count, int width, std::vector<std::uint8_t>& out);
void appendHybrid(const std::uint32_t* values, std::size_t count, int width, std::vector<std::uint8_t>& out);

// A page's definition levels (0 null, 1 a value) as the first data page
// format carries them: their byte length in 4 bytes, then the hybrid of
// width 1.
void appendLevels(const std::vector<std::uint8_t>& levels, std::vector<std::uint8_t>& out);

}  // namespace parquet
