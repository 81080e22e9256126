#include "parquet/Hybrid.h"

#include "parquet/LittleEndian.h"

#include <bit>

namespace parquet {
namespace {

// Below this many equal values a run costs more as its own header than
// inside a bit-packed group.
constexpr std::size_t kMinRun = 8;

// `count` values, zero-padded to whole groups of 8, least significant bit
// first.
template <typename T>
void appendBitPacked(const T* values, std::size_t count, int width, std::vector<std::uint8_t>& out) {
    const std::size_t groups = (count + 7) / 8;
    appendVarint(out, (groups << 1) | 1);
    const std::size_t start = out.size();
    out.resize(start + groups * static_cast<std::size_t>(width));
    std::uint8_t* p = out.data() + start;
    std::uint64_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < groups * 8; ++i) {
        const std::uint64_t v = i < count ? values[i] : 0;
        bits |= v << held;
        held += width;
        while (held >= 8) {
            *p++ = static_cast<std::uint8_t>(bits);
            bits >>= 8;
            held -= 8;
        }
    }
}

void appendRepeated(std::uint32_t value, std::size_t count, int width, std::vector<std::uint8_t>& out) {
    appendVarint(out, static_cast<std::uint64_t>(count) << 1);
    for (int b = 0; b < (width + 7) / 8; ++b) out.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
}

template <typename T>
void hybrid(const T* v, std::size_t n, int width, std::vector<std::uint8_t>& out) {
    std::size_t literalsFrom = 0;   // values not yet written, all before i
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = i + 1;
        while (j < n && v[j] == v[i]) ++j;
        // Bit-packed groups hold 8 values each: the run lends the pending
        // values what fills their last group, and is worth a header of its
        // own only if it is still long after that.
        const std::size_t pad = (8 - (i - literalsFrom) % 8) % 8;
        if (j - i >= pad + kMinRun) {
            if (i + pad > literalsFrom) appendBitPacked(v + literalsFrom, i + pad - literalsFrom, width, out);
            appendRepeated(v[i], j - i - pad, width, out);
            literalsFrom = j;
        }
        i = j;
    }
    if (n > literalsFrom) appendBitPacked(v + literalsFrom, n - literalsFrom, width, out);
}

}  // namespace

void appendVarint(std::vector<std::uint8_t>& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

int bitWidth(std::uint32_t maxValue) { return maxValue == 0 ? 1 : std::bit_width(maxValue); }

void appendHybrid(const std::uint8_t* values, std::size_t count, int width, std::vector<std::uint8_t>& out) {
    hybrid(values, count, width, out);
}

void appendHybrid(const std::uint32_t* values, std::size_t count, int width, std::vector<std::uint8_t>& out) {
    hybrid(values, count, width, out);
}

void appendLevels(const std::vector<std::uint8_t>& levels, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + 4);
    appendHybrid(levels.data(), levels.size(), 1, out);
    putU32(out.data() + start, static_cast<std::uint32_t>(out.size() - start - 4));
}

}  // namespace parquet
