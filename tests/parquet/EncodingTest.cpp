/*
 * Checks the writer's low-level encoders byte for byte against worked expectations, with no
 * outside reader involved. Each test drives one free function of the parquet library from a table
 * of cases. The cases cover the run-length and bit-packed hybrid and its length-prefixed level
 * form, bit widths, and the dictionary's indices and page layout. They also cover decimal text
 * turned into unscaled integers or big-endian bytes, with the errors it raises, and delta binary
 * packing, byte stream split and delta length byte arrays. Each case carries a name, which its
 * failure message prints.
 */
#include "parquet/Decimal.h"
#include "parquet/Dictionary.h"
#include "parquet/Hybrid.h"
#include "parquet/PageEncodings.h"
#include "parquet/Schema.h"
#include "parquet/WriteError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives count copies of value, the runs in the hybrid cases.
std::vector<std::uint32_t> repeat(std::uint32_t value, std::size_t count) { return std::vector<std::uint32_t>(count, value); }

// Takes a by value, so it can append b to that copy and return it without touching the caller's
// vector.
std::vector<std::uint32_t> join(std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ParquetEncoding, HybridWritesRunsAndBitPackedGroups) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> values;
        int width;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        // The format's own example: 0..7 in 3 bits.
        {"eight values packed", {0, 1, 2, 3, 4, 5, 6, 7}, 3, {0x03, 0x88, 0xC6, 0xFA}},
        {"one long run", repeat(5, 100), 3, {0xC8, 0x01, 0x05}},
        {"a run lends the literals the rest of their group", join({1, 2, 3}, repeat(7, 20)), 3,
         {0x03, 0xD1, 0xFE, 0xFF, 0x1E, 0x07}},
        {"short runs stay packed, the last group padded", {1, 1, 1, 2, 2, 2, 3, 3, 3}, 2,
         {0x05, 0x95, 0xFA, 0x03, 0x00}},
        {"whole groups, then a run", join({0, 1, 2, 3, 4, 5, 6, 7}, repeat(9, 9)), 4,
         {0x03, 0x10, 0x32, 0x54, 0x76, 0x12, 0x09}},
        {"a wide value repeats in two bytes", repeat(300, 10), 9, {0x14, 0x2C, 0x01}},
    };
    for (const Case& c : cases) {
        // A fresh out for each case, so the expected vector holds only that case's encoding.
        Bytes out;
        parquet::appendHybrid(c.values.data(), c.values.size(), c.width, out);
        EXPECT_EQ(out, c.bytes) << c.what;
    }
}

TEST(ParquetEncoding, DefinitionLevelsFollowTheirLength) {
    Bytes allSet;
    // Both inputs hold only 0 and 1; unlike appendHybrid's output, these bytes begin with a
    // four-byte prefix ahead of the encoded levels.
    parquet::appendLevels(Bytes(10, 1), allSet);
    EXPECT_EQ(allSet, (Bytes{0x02, 0, 0, 0, 0x14, 0x01}));
    Bytes someNull;
    parquet::appendLevels({1, 0, 1, 1, 0}, someNull);
    EXPECT_EQ(someNull, (Bytes{0x02, 0, 0, 0, 0x03, 0x0D}));
}

TEST(ParquetEncoding, IndicesTakeTheBitsOfTheLargestIndex) {
    // Pairs of largest value and expected width: 0 still takes one bit, and each power of two adds
    // a bit, so 255 fits in 8 and 256 needs 9.
    const std::vector<std::pair<std::uint32_t, int>> cases = {{0, 1}, {1, 1}, {2, 2}, {255, 8}, {256, 9}};
    for (const auto& [maxValue, bits] : cases) EXPECT_EQ(parquet::bitWidth(maxValue), bits) << maxValue;
}

// Many values make the table grow several times; values that differ only
// in length stay apart.
TEST(ParquetEncoding, DictionaryGivesEachValueOneIndex) {
    parquet::Dictionary dictionary(true);
    // Each new 8-byte key gets the next index, so the i-th distinct value gets index i.
    for (std::uint64_t i = 0; i < 100000; ++i)
        EXPECT_EQ(dictionary.indexOf(reinterpret_cast<const std::uint8_t*>(&i), sizeof i), i);
    // Looking up every seventh key again must return its first index and add no entry; ASSERT ends
    // the test at the first miss.
    for (std::uint64_t i = 0; i < 100000; i += 7)
        ASSERT_EQ(dictionary.indexOf(reinterpret_cast<const std::uint8_t*>(&i), sizeof i), i);
    const std::uint8_t a[] = {'a', 0};
    // The same bytes at lengths 1, 2 and 0 make three entries, 100000 to 100002, so the empty
    // value is a key of its own; asking for length 1 again finds 100000.
    EXPECT_EQ(dictionary.indexOf(a, 1), 100000u);
    EXPECT_EQ(dictionary.indexOf(a, 2), 100001u);
    EXPECT_EQ(dictionary.indexOf(a, 0), 100002u);
    EXPECT_EQ(dictionary.indexOf(a, 1), 100000u);
    // Each entry costs a four-byte length plus its bytes: 100000 eight-byte keys give 100000 × 12,
    // then 4+1, 4+2 and 4+0 for the three short ones.
    EXPECT_EQ(dictionary.pageBytes(), 100000u * (4 + 8) + 4 + 1 + 4 + 2 + 4);
    Bytes page;
    // After clear() the indices restart, so the page holds one entry: its length, 1, then 'a'.
    dictionary.clear();
    dictionary.indexOf(a, 1);
    dictionary.appendPage(page);
    EXPECT_EQ(page, (Bytes{1, 0, 0, 0, 'a'}));
}

TEST(ParquetEncoding, DecimalTextBecomesItsUnscaledValue) {
    struct Case {
        const char* text;
        int scale;
        std::int64_t value;
    };
    // The result is the number times 10^scale: "7" at scale 3 gives 7000 and "-0.5" at scale 2
    // gives -50. Signs, leading zeros, a missing integer or fraction part and INT64_MIN are all
    // accepted.
    const std::vector<Case> cases = {
        {"123.45", 2, 12345}, {"-0.5", 2, -50},   {"7", 3, 7000},   {"+1.0", 1, 10},
        {"-0", 0, 0},         {"0.000", 3, 0},    {".5", 1, 5},     {"5.", 0, 5},
        {"-9223372036854775808", 0, INT64_MIN},   {"00012.30", 2, 1230},
    };
    for (const Case& c : cases) EXPECT_EQ(parquet::unscaledDecimal(c.text, c.scale), c.value) << c.text;
}

TEST(ParquetEncoding, DecimalBytesAreBigEndianTwosComplement) {
    auto hex = [](const char* text, int scale, std::size_t width) {
        Bytes out(width);
        parquet::unscaledDecimalBytes(text, scale, out.data(), width);
        std::string h;
        for (std::uint8_t b : out) h += "0123456789ABCDEF"[b >> 4], h += "0123456789ABCDEF"[b & 15];
        return h;
    };
    // Thirty-eight nines is the largest 38-digit value and must fill all 16 bytes; its negation is
    // the two's complement of those bytes.
    const std::string max38(38, '9');
    EXPECT_EQ(hex(max38.c_str(), 0, 16), "4B3B4CA85A86C47A098A223FFFFFFFFF");
    EXPECT_EQ(hex(("-" + max38).c_str(), 0, 16), "B4C4B357A5793B85F675DDC000000001");
    // -1.5 at scale 1 is -15, which is FFF1 in two bytes. 127 and -128 are the one-byte limits.
    // Widths past 16 bytes sign-extend: all F for -1, and zeros before 01 for 1.
    EXPECT_EQ(hex("-1", 0, 3), "FFFFFF");
    EXPECT_EQ(hex("-1.5", 1, 2), "FFF1");
    EXPECT_EQ(hex("127", 0, 1), "7F");
    EXPECT_EQ(hex("-128", 0, 1), "80");
    EXPECT_EQ(hex("-1", 0, 20), std::string(40, 'F'));
    EXPECT_EQ(hex("1", 0, 20), std::string(38, '0').append("01"));
}

TEST(ParquetEncoding, TextThatIsNoFittingDecimalIsRefused) {
    struct Case {
        std::string text;
        int scale;
        std::size_t width;   // 0: as a 64-bit integer
        std::string message;
    };
    const std::string digits39(39, '9');
    // At scale 38, "1" becomes a 1 followed by 38 zeros, which is 39 digits. 9223372036854775808
    // is one past INT64_MAX. 128 and -129 lie just outside a byte's range of -128 to 127.
    const std::vector<Case> cases = {
        {"1.234", 2, 0, "\"1.234\" has more digits after the point than the scale"},
        {"abc", 0, 0, "\"abc\" is not a decimal number"},
        {"", 0, 0, "\"\" is not a decimal number"},
        {"-", 0, 0, "\"-\" is not a decimal number"},
        {".", 0, 0, "\".\" is not a decimal number"},
        {"1e5", 0, 0, "\"1e5\" is not a decimal number"},
        {"1.2.3", 2, 0, "\"1.2.3\" is not a decimal number"},
        {digits39, 0, 16, "\"" + digits39 + "\" has more than 38 digits"},
        {"1", 38, 16, "\"1\" has more than 38 digits"},
        {"9223372036854775808", 0, 0, "\"9223372036854775808\" does not fit 64 bits"},
        {"128", 0, 1, "\"128\" does not fit its bytes"},
        {"-129", 0, 1, "\"-129\" does not fit its bytes"},
    };
    for (const Case& c : cases) {
        // Stays "no error" when nothing throws, so a case that wrongly succeeds fails the
        // comparison with its expected message.
        std::string message = "no error";
        try {
            std::uint8_t out[16];
            // A width of 0 selects the 64-bit path, which has its own overflow message; otherwise
            // out has room for up to 16 bytes.
            if (c.width == 0)
                parquet::unscaledDecimal(c.text, c.scale);
            else
                parquet::unscaledDecimalBytes(c.text, c.scale, out, c.width);
        } catch (const parquet::WriteError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message);
    }
}

TEST(ParquetEncoding, DecimalPrecisionAndItsBytes) {
    // Precision to bytes: the fewest bytes whose signed range holds 10^p − 1. For example,
    // 999999999 fits 4 bytes because it is below 2^31, but 10 digits need 5.
    const std::vector<std::pair<int, int>> bytesFor = {{1, 1}, {2, 1}, {3, 2}, {9, 4}, {10, 5}, {18, 8}, {19, 9}, {38, 16}};
    for (const auto& [precision, bytes] : bytesFor) EXPECT_EQ(parquet::decimalBytes(precision), bytes) << precision;
    // The inverse: the most digits of which every value fits the bytes, so 4 bytes give 9 and 16
    // give 38.
    const std::vector<std::pair<int, int>> precisionOf = {{1, 2}, {3, 6}, {4, 9}, {8, 18}, {16, 38}};
    for (const auto& [bytes, precision] : precisionOf) EXPECT_EQ(parquet::maxDecimalPrecision(bytes), precision) << bytes;
}

}  // namespace

namespace {

// Lays the values out as PLAIN fixed-width input by taking the first width bytes of each int64,
// which are its low bytes on a little-endian host.
Bytes plainOf(const std::vector<std::int64_t>& values, std::size_t width) {
    Bytes plain;
    for (std::int64_t v : values) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(&v);
        plain.insert(plain.end(), b, b + width);
    }
    return plain;
}

// Byte counterpart of join; it appends the zero padding of packed miniblocks to the expected
// bytes.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// The header (128 values a block, 4 miniblocks, the count, the first value
// zigzagged), then per block the smallest difference and the bits of each
// miniblock's differences above it.
TEST(ParquetEncoding, DeltaBinaryPackedWritesBlocksOfDifferences) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> values;
        std::size_t width;
        Bytes bytes;
    };
    // For {0, 5, 3} the differences are 5 and -2, the smallest is -2, and 7 and 0 lie above it.
    // Seven needs 3 bits, and 32 three-bit slots take 12 bytes: the 0x07 plus 11 zeros. For steps
    // of one, every difference equals the smallest, so no packed bytes follow.
    const std::vector<Case> cases = {
        {"no values", {}, 4, {0x80, 0x01, 0x04, 0x00, 0x00}},
        {"one value", {7}, 8, {0x80, 0x01, 0x04, 0x01, 0x0E}},
        {"steps of one take no bits", {1, 2, 3, 4, 5}, 4, {0x80, 0x01, 0x04, 0x05, 0x02, 0x02, 0, 0, 0, 0}},
        // INT32_MIN after INT32_MAX is one step up, as 32-bit readers add it.
        {"a difference wraps in 32 bits", {INT32_MAX, INT32_MIN}, 4,
         {0x80, 0x01, 0x04, 0x02, 0xFE, 0xFF, 0xFF, 0xFF, 0x0F, 0x02, 0, 0, 0, 0}},
        {"a miniblock of 3 bits, padded to 32 values", {0, 5, 3}, 8,
         concat({0x80, 0x01, 0x04, 0x03, 0x00, 0x03, 0x03, 0, 0, 0, 0x07}, Bytes(11, 0))},
    };
    for (const Case& c : cases) {
        Bytes out;
        // width says whether the values are read as 4- or 8-byte numbers; with 4, the INT32 case
        // relies on the difference being taken in 32 bits.
        parquet::appendDeltaBinaryPacked(plainOf(c.values, c.width).data(), c.values.size(), c.width, out);
        EXPECT_EQ(out, c.bytes) << c.what;
    }
}

TEST(ParquetEncoding, ByteStreamSplitAndDeltaLengthsLayTheirBytesOut) {
    const float floats[] = {1.0f, -2.0f};
    Bytes split;
    // Each of the 4 byte positions becomes its own stream. 1.0f and -2.0f are 0x3F800000 and
    // 0xC0000000, so the low bytes of both come first and their top bytes, 3F and C0, come last.
    parquet::appendByteStreamSplit(reinterpret_cast<const std::uint8_t*>(floats), 2, 4, split);
    EXPECT_EQ(split, (Bytes{0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x3F, 0xC0}));

    // PLAIN byte arrays are a four-byte length then the bytes, here "ab", an empty value and
    // "xyz". The output is the lengths, delta-packed, followed by the value bytes back to back.
    Bytes plain = {2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0, 3, 0, 0, 0, 'x', 'y', 'z'};
    Bytes out;
    Bytes scratch;
    parquet::appendDeltaLengthByteArray(plain.data(), plain.size(), out, scratch);
    // Lengths 2, 0, 3: differences -2 and 3, above -2 by 0 and 5 in 3 bits.
    const Bytes lengths = concat({0x80, 0x01, 0x04, 0x03, 0x04, 0x03, 0x03, 0, 0, 0, 0x28}, Bytes(11, 0));
    EXPECT_EQ(out, concat(lengths, {'a', 'b', 'x', 'y', 'z'}));
}
