/*
 * Builds DELTA_BINARY_PACKED, BYTE_STREAM_SPLIT and DELTA_LENGTH_BYTE_ARRAY page bodies from PLAIN
 * bytes. The delta path first writes a header: block size, miniblock count, value count and the
 * zigzagged first value. It then takes differences 128 at a time and hands each block to
 * appendBlock. appendBlock subtracts the block's smallest difference and bit-packs each 32-value
 * miniblock at the width its largest value needs. Byte arrays send their lengths through the same
 * path, gathered in the caller's scratch vector, and then copy their bytes without the prefixes.
 */
#include "parquet/PageEncodings.h"

#include "parquet/Hybrid.h"
#include "parquet/LittleEndian.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace parquet {
namespace {

constexpr std::size_t kBlockValues = 128;
constexpr std::size_t kMiniblocks = 4;
constexpr std::size_t kMiniblockValues = kBlockValues / kMiniblocks;

// Maps signed to unsigned so that small magnitudes stay small: 0→0, -1→1, 1→2, -2→3. v >> 63 is
// all ones for a negative v and zero otherwise.
std::uint64_t zigzag(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

// memcpy reads a value at any alignment, as values packed one after another need.
template <typename T>
T load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One miniblock's 32 values of `width` bits, least significant bit first:
// 4 × width bytes.
void packMiniblock(const std::uint64_t* values, int width, std::vector<std::uint8_t>& out) {
    if (width == 0) return;
    const std::size_t start = out.size();
    out.resize(start + kMiniblockValues * static_cast<std::size_t>(width) / 8);
    std::uint8_t* p = out.data() + start;
    std::uint64_t held = 0;
    int bits = 0;
    for (std::size_t i = 0; i < kMiniblockValues; ++i) {
        const std::uint64_t v = values[i];
        held |= v << bits;
        if (bits + width >= 64) {
            std::memcpy(p, &held, 8);
            p += 8;
            held = bits == 0 ? 0 : v >> (64 - bits);
            bits = bits + width - 64;
        } else {
            bits += width;
        }
    }
    // 32·width is a multiple of 32, so the tail here is always 0 or 4 bytes.
    std::memcpy(p, &held, static_cast<std::size_t>(bits + 7) / 8);
}

// One block of up to 128 differences: the smallest, the miniblocks' widths,
// the miniblocks. Unused miniblocks of the last block have width 0 and no
// bytes; the last used one is padded with zeros.
template <typename U>
void appendBlock(const U* deltas, std::size_t n, std::vector<std::uint8_t>& out) {
    using S = std::make_signed_t<U>;
    // The minimum is compared as signed. Deltas of 5 and -3 give a minimum of -3, and subtracting
    // it stores 8 and 0; unsigned comparison would pick 5 and wrap.
    U minimum = deltas[0];
    for (std::size_t i = 1; i < n; ++i)
        if (static_cast<S>(deltas[i]) < static_cast<S>(minimum)) minimum = deltas[i];
    appendVarint(out, zigzag(static_cast<S>(minimum)));
    const std::size_t widthsAt = out.size();
    out.resize(widthsAt + kMiniblocks, 0);
    std::uint64_t packed[kMiniblockValues];
    for (std::size_t m = 0; m * kMiniblockValues < n; ++m) {
        std::uint64_t all = 0;
        for (std::size_t i = 0; i < kMiniblockValues; ++i) {
            const std::size_t at = m * kMiniblockValues + i;
            // Slots past the last difference are zeros, which widen nothing.
            packed[i] = at < n ? static_cast<U>(deltas[at] - minimum) : 0;
            all |= packed[i];
        }
        // `all` is the OR of the miniblock's values, so its bit width fits the largest of them; a
        // miniblock of equal differences has width 0.
        const int width = std::bit_width(all);
        out[widthsAt + m] = static_cast<std::uint8_t>(width);
        packMiniblock(packed, width, out);
    }
}

template <typename T>
void deltaBinaryPacked(const std::uint8_t* plain, std::size_t count, std::vector<std::uint8_t>& out) {
    using U = std::make_unsigned_t<T>;
    appendVarint(out, kBlockValues);
    appendVarint(out, kMiniblocks);
    appendVarint(out, count);
    // With no values the first value is written as 0 and no block follows. Otherwise differences
    // start from the second value: 300 values give blocks of 128, 128 and 43.
    U previous = count == 0 ? 0 : load<U>(plain);
    appendVarint(out, zigzag(static_cast<T>(previous)));
    U deltas[kBlockValues];
    for (std::size_t i = 1; i < count;) {
        const std::size_t n = std::min(kBlockValues, count - i);
        for (std::size_t j = 0; j < n; ++j) {
            const U v = load<U>(plain + (i + j) * sizeof(T));
            deltas[j] = static_cast<U>(v - previous);
            previous = v;
        }
        appendBlock(deltas, n, out);
        i += n;
    }
}

}  // namespace

// Any width other than 4 is encoded as 64-bit values.
void appendDeltaBinaryPacked(const std::uint8_t* plain, std::size_t count, std::size_t width,
                             std::vector<std::uint8_t>& out) {
    if (width == 4)
        deltaBinaryPacked<std::int32_t>(plain, count, out);
    else
        deltaBinaryPacked<std::int64_t>(plain, count, out);
}

// Byte b of value i goes to b·count + i. For 3 values of 4 bytes, byte 1 of value 2 lands at 5.
void appendByteStreamSplit(const std::uint8_t* plain, std::size_t count, std::size_t width,
                           std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + count * width);
    std::uint8_t* streams = out.data() + start;
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t b = 0; b < width; ++b) streams[b * count + i] = plain[i * width + b];
}

// `plain` must be whole length-prefixed values ending exactly at `size`. Each length is copied
// into `lengths` as 4 little-endian bytes, so lengths.size() / 4 is the value count.
void appendDeltaLengthByteArray(const std::uint8_t* plain, std::size_t size, std::vector<std::uint8_t>& out,
                                std::vector<std::uint8_t>& lengths) {
    lengths.clear();
    for (std::size_t at = 0; at < size;) {
        const std::uint32_t length = load<std::uint32_t>(plain + at);
        appendU32(lengths, length);
        at += 4 + length;
    }
    appendDeltaBinaryPacked(lengths.data(), lengths.size() / 4, 4, out);
    const std::size_t start = out.size();
    // The payload is `size` less the 4-byte prefixes, and those take as many bytes as `lengths`
    // does. Values "ab" and "" make 10 plain bytes, 8 bytes of lengths and 2 bytes of payload.
    out.resize(start + size - lengths.size());
    std::uint8_t* bytes = out.data() + start;
    for (std::size_t at = 0; at < size;) {
        const std::uint32_t length = load<std::uint32_t>(plain + at);
        std::memcpy(bytes, plain + at + 4, length);
        bytes += length;
        at += 4 + length;
    }
}

}  // namespace parquet
