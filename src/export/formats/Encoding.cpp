/*
 * Encodes binary bytes as upper-case hex or padded base64, checks and counts UTF-8, and turns BIT
 * bytes and zero-filled number text into bare digits. encodedSize gives the exact length that
 * encodeBinaryTo writes in place. encodeBinary and appendEncoded both rest on that pair;
 * appendEncoded works in pieces so that each request for room stays within the output buffer.
 */
#include "export/formats/Encoding.h"

#include "export/output/OutputBuffer.h"

#include <charconv>

namespace exporter {
namespace {

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The most bytes encoded in one piece: a whole number of base64's groups
// of three whose encoding, either one, fits the file's buffer.
constexpr std::size_t kPieceBytes = OutputBuffer::kBufferSize / 2 / 3 * 3;

}  // namespace

std::size_t encodedSize(std::size_t bytes, BinaryEncoding encoding) {
    // Base64 rounds up to whole groups of four, so 4 bytes give (4+2)/3*4 = 8 characters, and 0
    // bytes give 0.
    return encoding == BinaryEncoding::Hex ? 2 * bytes : (bytes + 2) / 3 * 4;
}

char* encodeBinaryTo(std::string_view bytes, BinaryEncoding encoding, char* o) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (encoding == BinaryEncoding::Hex) {
        for (std::size_t i = 0; i < n; ++i) o = putHex(in[i], o);
        return o;
    }
    std::size_t i = 0;
    // Each whole three-byte group becomes four six-bit digits, high bits first.
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        *o++ = kBase64Digits[(v >> 18) & 63];
        *o++ = kBase64Digits[(v >> 12) & 63];
        *o++ = kBase64Digits[(v >> 6) & 63];
        *o++ = kBase64Digits[v & 63];
    }
    // One or two leftover bytes are zero-filled to a group and padded with two or one '='; the
    // single byte 0xFF gives "/w==".
    if (i < n) {
        const bool two = i + 1 < n;
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (two ? std::uint32_t{in[i + 1]} << 8 : 0);
        *o++ = kBase64Digits[(v >> 18) & 63];
        *o++ = kBase64Digits[(v >> 12) & 63];
        *o++ = two ? kBase64Digits[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
    return o;
}

void encodeBinary(std::string_view bytes, BinaryEncoding encoding, std::string& out) {
    out.resize(encodedSize(bytes.size(), encoding));
    encodeBinaryTo(bytes, encoding, out.data());
}

void appendEncoded(OutputBuffer& out, std::string_view bytes, BinaryEncoding encoding) {
    do {
        const std::string_view piece = bytes.substr(0, kPieceBytes);
        char* to = out.room(encodedSize(piece.size(), encoding));
        // wrote() is told how far encodeBinaryTo got, which for the piece equals the room it asked
        // for.
        out.wrote(static_cast<std::size_t>(encodeBinaryTo(piece, encoding, to) - to));
        bytes.remove_prefix(piece.size());
    } while (!bytes.empty());
}

std::size_t utf8SequenceLength(const unsigned char* p, std::size_t n) {
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    // A byte counts as a continuation only if it lies within n and has the 10xxxxxx form, so a
    // sequence cut off by n yields 0.
    const auto cont = [&](std::size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
    // 0xC0 and 0xC1 could only lead overlong forms of ASCII, and a lone continuation byte (0x80 to
    // 0xBF) matches no branch and falls through to 0.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && p[1] < 0xA0) return 0;  // overlong
        if (c == 0xED && p[1] >= 0xA0) return 0;  // a surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xF0 && p[1] < 0x90) return 0;  // overlong
        if (c == 0xF4 && p[1] >= 0x90) return 0;  // past U+10FFFF
        return 4;
    }
    return 0;
}

std::size_t utf8Length(std::string_view text) {
    std::size_t count = 0;
    // Every byte that is not of the 10xxxxxx form is counted, so "é" (C3 A9) counts as one.
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

std::uint64_t bitValue(std::string_view bytes) {
    std::uint64_t v = 0;
    // The first byte is most significant: bytes 01 00 give 256.
    for (const char c : bytes) v = (v << 8) | static_cast<unsigned char>(c);
    return v;
}

std::string_view bitDigits(std::string_view bytes, BitDigits& room) {
    const auto end = std::to_chars(room.data(), room.data() + room.size(), bitValue(bytes)).ptr;
    return {room.data(), static_cast<std::size_t>(end - room.data())};
}

std::string_view numberDigits(std::string_view text) {
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    while (text.size() > 1 && text[0] == '0' && text[1] >= '0' && text[1] <= '9') text.remove_prefix(1);
    return text;
}

}  // namespace exporter
