/*
 * Turns header names and field values into delimited text in an OutputFile. header() and
 * formatted() decide per value whether a formula guard applies and whether binary bytes become hex
 * or base64, and text() decides quoting and doubles inner quotes. needsQuotes() looks for a quote,
 * CR, LF or the separator through a per-byte table set in the constructor, with SSE2 block
 * compares where available. encode() reuses one member buffer, so its result lasts only until the
 * next call.
 */
#include "export/RowWriter.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace exporter {
namespace {

constexpr std::string_view kByteOrderMark("\xEF\xBB\xBF", 3);
constexpr char kQuote = '"';
constexpr char kGuard = '\'';

std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// What a spreadsheet takes for the start of a formula.
bool startsFormula(std::string_view text) {
    if (text.empty()) return false;
    switch (text.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
            return true;
        default:
            return false;
    }
}

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

RowWriter::RowWriter(const FormatOptions& format, QByteArray separatorBytes, std::vector<ColumnKind> columns)
    : format_(format),
      separatorBytes_(std::move(separatorBytes)),
      lineEnd_(format.crlf ? std::string_view("\r\n", 2) : std::string_view("\n", 1)),
      columns_(std::move(columns)),
      plain_(format.isPlain()) {
    // The table marks each byte that can force quoting; only the separator's first byte is marked,
    // and needsQuotes() then checks that the whole separator starts there.
    special_[static_cast<unsigned char>(kQuote)] = true;
    special_['\r'] = true;
    special_['\n'] = true;
    const std::string_view sep = separator();
    if (!sep.empty()) special_[static_cast<unsigned char>(sep.front())] = true;
    // Every lane holds the separator's first byte; with no separator it holds the quote, which is
    // searched for anyway, so the block adds no hits.
    separatorBlock_.fill(sep.empty() ? kQuote : sep.front());
}

void RowWriter::start(OutputFile& out) const {
    if (format_.byteOrderMark) out.append(kByteOrderMark);
}

void RowWriter::header(OutputFile& out, const QStringList& names) {
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0) out.append(separator());
        const QByteArray name = names[i].toUtf8();
        const std::string_view v = view(name);
        // Names have no column kind, so the guard depends on their text alone.
        text(out, v, format_.formulaGuard && startsFormula(v));
    }
    endLine(out);
}

void RowWriter::formatted(OutputFile& out, std::size_t column, std::optional<std::string_view> value) {
    if (!value) {
        out.append(nullText());
        return;
    }
    // A column past the known kinds is treated as ColumnKind{}.
    const ColumnKind kind = column < columns_.size() ? columns_[column] : ColumnKind{};
    if (kind.binary) {
        // Binary values are never guarded, raw or encoded.
        text(out, format_.binary == BinaryEncoding::Raw ? *value : encode(*value), false);
        return;
    }
    // Numeric columns are never guarded, so a value such as -5 stays a number.
    text(out, *value, format_.formulaGuard && !kind.numeric && startsFormula(*value));
}

void RowWriter::text(OutputFile& out, std::string_view value, bool guard) {
    bool quote = false;
    switch (format_.quoting) {
        case Quoting::None:
            break;
        case Quoting::All:
            quote = true;
            break;
        case Quoting::Needed: {
            // Compared as written, guard included, so no value reads as NULL.
            const std::string_view null = nullText();
            // With null text NULL, an unguarded value NULL is quoted so it reads back as text; a
            // guarded value is compared as it will be written, apostrophe first.
            const bool isNullText = guard ? null.size() == value.size() + 1 && null.front() == kGuard &&
                                                null.substr(1) == value
                                          : null == value;
            quote = value.empty() || isNullText || needsQuotes(value);
            break;
        }
    }
    if (!quote) {
        if (guard) out.append(&kGuard, 1);
        out.append(value);
        return;
    }
    out.append(&kQuote, 1);
    // The guard goes inside the quotes, as the value's first character.
    if (guard) out.append(&kGuard, 1);
    // Each inner quote is written twice.
    for (;;) {
        const void* hit = value.empty() ? nullptr : std::memchr(value.data(), kQuote, value.size());
        if (hit == nullptr) break;
        // For a"b, n is 2: a" is written, then one more quote, leaving b, so the output is "a""b".
        const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(hit) - value.data()) + 1;
        out.append(value.data(), n);
        out.append(&kQuote, 1);
        value.remove_prefix(n);
    }
    out.append(value);
    out.append(&kQuote, 1);
}

bool RowWriter::needsQuotes(std::string_view value) const {
    const char* p = value.data();
    const std::size_t size = value.size();
    const auto at = [&](std::size_t i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (!special_[c]) return false;
        if (c == kQuote || c == '\r' || c == '\n') return true;
        // With separator || and value a|b, the | at 1 is marked, but the two bytes from there are
        // |b, so it does not force quotes.
        return value.substr(i, separator().size()) == separator();
    };
#ifdef __SSE2__
    // Most values hold none of the special bytes: compare sixteen at a time
    // (the last block overlapping the one before it, so nothing past the
    // value is read) and look at single bytes only where a block holds one.
    const __m128i quote = _mm_set1_epi8(kQuote);
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i sep = _mm_load_si128(reinterpret_cast<const __m128i*>(separatorBlock_.data()));
    const auto hits = [&](__m128i block) {
        const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, cr)),
                                           _mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, sep)));
        return static_cast<unsigned>(_mm_movemask_epi8(found));
    };
    const auto anyAt = [&](std::size_t start) {
        unsigned mask = hits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + start)));
        // Each set bit is a lane that matched; mask &= mask - 1 drops the lowest, and
        // __builtin_ctz gives its offset for at() to confirm.
        for (; mask != 0; mask &= mask - 1)
            if (at(start + static_cast<std::size_t>(__builtin_ctz(mask)))) return true;
        return false;
    };
    if (size >= 16) {
        std::size_t i = 0;
        for (; i + 16 <= size; i += 16)
            if (anyAt(i)) return true;
        // For size 20 the loop checks bytes 0 to 15, then the block at 4 covers 16 to 19,
        // re-reading 4 to 15.
        return i < size && anyAt(size - 16);
    }
    // Shorter values: two words that overlap cover it; nothing there,
    // nothing to look at.
    if (size >= 8) {
        std::int64_t head;
        std::int64_t tail;
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + size - 8, 8);
        // For size 10, head holds bytes 0 to 7 and tail bytes 2 to 9; a hit falls through to the
        // byte loop to confirm it.
        if (hits(_mm_set_epi64x(tail, head)) == 0) return false;
    } else if (size >= 4) {
        std::int32_t head;
        std::int32_t tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + size - 4, 4);
        // Only the low eight lanes hold value bytes; the upper eight are zero filler and are
        // masked off.
        if ((hits(_mm_set_epi32(0, 0, tail, head)) & 0xFFu) == 0) return false;
    }
#endif
    // Reached for values under four bytes, or under sixteen where a block showed a possible hit.
    for (std::size_t i = 0; i < size; ++i)
        if (at(i)) return true;
    return false;
}

std::string_view RowWriter::encode(std::string_view bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (format_.binary == BinaryEncoding::Hex) {
        // Each byte becomes two digits, high nibble first: 0x3C gives 3C.
        encoded_.resize(2 * n);
        char* o = encoded_.data();
        for (std::size_t i = 0; i < n; ++i) {
            *o++ = kHexDigits[in[i] >> 4];
            *o++ = kHexDigits[in[i] & 0x0F];
        }
        return encoded_;
    }
    // Four digits per started group of three bytes: 4 bytes need (4 + 2) / 3 * 4 = 8.
    encoded_.resize((n + 2) / 3 * 4);
    char* o = encoded_.data();
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        *o++ = kBase64Digits[(v >> 18) & 63];
        *o++ = kBase64Digits[(v >> 12) & 63];
        *o++ = kBase64Digits[(v >> 6) & 63];
        *o++ = kBase64Digits[v & 63];
    }
    // One leftover byte gives two digits and two = signs; two leftover bytes give three digits and
    // one.
    if (i < n) {
        const bool two = i + 1 < n;
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (two ? std::uint32_t{in[i + 1]} << 8 : 0);
        *o++ = kBase64Digits[(v >> 18) & 63];
        *o++ = kBase64Digits[(v >> 12) & 63];
        *o++ = two ? kBase64Digits[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
    // The view points into encoded_ and lasts only until the next call.
    return encoded_;
}

}  // namespace exporter
