#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A decimal's text ("-1234.50", as the server sends it) as the unscaled
// integer a DECIMAL(precision, scale) column stores: 1234.50 at scale 2 is
// 123450. Throws WriteError for text that is no decimal, has more digits after
// the point than `scale`, or does not fit.
namespace parquet {

// For DECIMAL columns stored as INT32 (precision up to 9) or INT64 (up to 18).
std::int64_t unscaledDecimal(std::string_view text, int scale);

// For DECIMAL columns stored as byte arrays: big-endian two's complement in
// `width` bytes (up to precision 38 in 16 bytes).
void unscaledDecimalBytes(std::string_view text, int scale, std::uint8_t* out, std::size_t width);

// The fewest bytes a DECIMAL of `precision` digits needs.
int decimalBytes(int precision);

}  // namespace parquet
