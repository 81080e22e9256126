#pragma once

#include "export/FormatOptions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace exporter {

// Byte-level helpers the typed file formats share.

// The encoding of binary values in a file that cannot hold raw bytes (JSON
// Lines, a workbook): base64 unless hex is chosen.
inline BinaryEncoding textualBinary(BinaryEncoding chosen) {
    return chosen == BinaryEncoding::Raw ? BinaryEncoding::Base64 : chosen;
}

// Binary bytes as text: upper-case hex or base64 (without line breaks),
// into `out` (replacing what it held). Raw counts as base64 here.
void encodeBinary(std::string_view bytes, BinaryEncoding encoding, std::string& out);

// The length of the valid UTF-8 sequence that starts at p (at most n bytes
// available), or 0 when the bytes there are not one: a stray continuation
// byte, an overlong form, a surrogate, a code point past U+10FFFF, a cut
// sequence.
std::size_t utf8SequenceLength(const unsigned char* p, std::size_t n);

// The number of code points in valid UTF-8 text, counting each invalid byte
// as one.
std::size_t utf8Length(std::string_view text);

// A BIT value's bytes (most significant first) as a number.
std::uint64_t bitValue(std::string_view bytes);

// The decimal digits of an integer's text without its sign and leading
// zeros ("-007" gives "7", "0" stays "0").
std::string_view integerDigits(std::string_view text);

}  // namespace exporter
