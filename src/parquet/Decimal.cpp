/*
 * Parses decimal text into a 128-bit unscaled integer, then narrows it to int64 or to big-endian
 * two's-complement bytes of a given width. parse takes an optional sign, digits and at most one
 * point. It pads missing fraction digits with multiplications by ten, so the result counts units
 * of 10^-scale. It counts significant digits so that the 128-bit value cannot overflow.
 */
#include "parquet/Decimal.h"

#include "parquet/Schema.h"
#include "parquet/WriteError.h"

#include <string>

namespace parquet {
namespace {

// 38 digits need 128 bits, which GCC and Clang have.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 Uint128;

constexpr int kMaxDigits = 38;   // 10^38 - 1 still fits 127 bits

[[noreturn]] void notDecimal(std::string_view text, const char* why) {
    throw WriteError("\"" + std::string(text) + "\" " + why);
}

Int128 parse(std::string_view text, int scale) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
    Uint128 value = 0;
    int digits = 0;
    int fraction = -1;   // digits after the point, once there is one
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // A second point fails the digit test below and is rejected.
        if (c == '.' && fraction < 0) {
            fraction = 0;
            continue;
        }
        if (c < '0' || c > '9') notDecimal(text, "is not a decimal number");
        if (fraction >= 0 && ++fraction > scale) notDecimal(text, "has more digits after the point than the scale");
        // Leading zeros are not counted: "007.5" counts two digits, so zeros cannot push it past
        // 38.
        if ((digits > 0 || c != '0') && ++digits > kMaxDigits) notDecimal(text, "has more than 38 digits");
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // No counted digit but some digit in the text means zero, as in "0.00"; text with no digit at
    // all, such as "-" or ".", is rejected.
    if (digits == 0 && (text.empty() || text.find_first_of("0123456789") == std::string_view::npos))
        notDecimal(text, "is not a decimal number");
    // "1.5" at scale 3 has one fraction digit, so it is multiplied twice: 15 becomes 1500.
    for (int f = fraction < 0 ? 0 : fraction; f < scale; ++f) {
        if (++digits > kMaxDigits) notDecimal(text, "has more than 38 digits");
        value *= 10;
    }
    const auto signedValue = static_cast<Int128>(value);
    return negative ? -signedValue : signedValue;
}

}  // namespace

std::int64_t unscaledDecimal(std::string_view text, int scale) {
    const Int128 v = parse(text, scale);
    if (v > INT64_MAX || v < INT64_MIN) notDecimal(text, "does not fit 64 bits");
    return static_cast<std::int64_t>(v);
}

void unscaledDecimalBytes(std::string_view text, int scale, std::uint8_t* out, std::size_t width) {
    const Int128 v = parse(text, scale);
    if (width < 16) {
        // Width 2 gives a limit of 2^15, so values from -32768 to 32767 fit.
        const Int128 limit = Int128{1} << (8 * width - 1);
        if (v >= limit || v < -limit) notDecimal(text, "does not fit its bytes");
    }
    auto bits = static_cast<Uint128>(v);
    // Bytes are filled from the last one back, lowest byte last, which gives big-endian order.
    for (std::size_t i = width; i-- > 0;) {
        out[i] = static_cast<std::uint8_t>(bits);
        // Past 16 bytes only the sign is left to repeat.
        bits = static_cast<Uint128>(static_cast<Int128>(bits) >> 8);
    }
}

// The width grows one byte at a time until maxDecimalPrecision of that width reaches the
// precision.
int decimalBytes(int precision) {
    int bytes = 1;
    while (maxDecimalPrecision(bytes) < precision) ++bytes;
    return bytes;
}

}  // namespace parquet
