#pragma once

#include "export/request/FormatOptions.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace exporter {

class OutputBuffer;

// Byte-level helpers the file formats share.

// U+FFFD in UTF-8: what stands for bytes that are no UTF-8 character.
inline constexpr std::string_view kReplacement("\xEF\xBF\xBD", 3);

// The encoding of binary values in a file that cannot hold raw bytes (JSON
// Lines, a workbook): base64 unless hex is chosen.
inline BinaryEncoding textualBinary(BinaryEncoding chosen) {
    return chosen == BinaryEncoding::Raw ? BinaryEncoding::Base64 : chosen;
}

// A byte as two hex digits at `to`; returns the end. Upper case, as SQL's
// X'...' and the hex binary encoding write them; JSON's \u escapes are in
// lower case.
enum class HexCase { Upper, Lower };
inline char* putHex(unsigned char byte, char* to, HexCase letters = HexCase::Upper) {
    static constexpr char kDigits[] = "0123456789ABCDEF0123456789abcdef";
    const int offset = letters == HexCase::Lower ? 16 : 0;
    to[0] = kDigits[offset + (byte >> 4)];
    to[1] = kDigits[offset + (byte & 15)];
    return to + 2;
}

// Binary bytes as text: upper-case hex or base64 (without line breaks).
// Raw counts as base64 here.
std::size_t encodedSize(std::size_t bytes, BinaryEncoding encoding);
// Writes the encoding at `to`, which has room for encodedSize(); returns
// the end.
char* encodeBinaryTo(std::string_view bytes, BinaryEncoding encoding, char* to);
// The encoding into `out` (replacing what it held), for text that is
// looked at before it is written.
void encodeBinary(std::string_view bytes, BinaryEncoding encoding, std::string& out);
// The encoding straight into the file's buffer: each byte is read once and
// nothing is allocated.
void appendEncoded(OutputBuffer& out, std::string_view bytes, BinaryEncoding encoding);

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

// Room for the decimal digits of any BIT value (BIT(64): up to 20).
using BitDigits = std::array<char, 20>;
// A BIT value's number in decimal digits, written into `room`: b'1' gives
// "1", b'11111111' "255".
std::string_view bitDigits(std::string_view bytes, BitDigits& room);

// A number's text as the server writes it, without its sign and without
// the leading zeros of its whole part, which zero-filled columns add
// ("-007" gives "7", "0000001.50" gives "1.50", "000000003e38" gives
// "3e38"; "0" and "0.5" stay as they are).
std::string_view numberDigits(std::string_view text);

}  // namespace exporter
