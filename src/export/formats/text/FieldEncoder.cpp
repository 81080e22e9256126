#include "export/formats/text/FieldEncoder.h"

#include "export/formats/Encoding.h"

#include <algorithm>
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


// The options of the program's own format: values as they are, CR LF.
bool isPlain(const FormatOptions& f) {
    return f.quoting == Quoting::None && f.nullText.isEmpty() && f.crlf && !f.byteOrderMark &&
           f.binary == BinaryEncoding::Raw && !f.formulaGuard;
}

}  // namespace

FieldEncoder::FieldEncoder(const FormatOptions& format, QByteArray separatorBytes, std::vector<ColumnKind> columns)
    : format_(format),
      separatorBytes_(std::move(separatorBytes)),
      lineEnd_(format.crlf ? std::string_view("\r\n", 2) : std::string_view("\n", 1)),
      columns_(std::move(columns)),
      plain_(isPlain(format)) {
    std::string distinct;
    const auto add = [&](char c) {
        if (special_[static_cast<unsigned char>(c)]) return;
        special_[static_cast<unsigned char>(c)] = true;
        distinct += c;
    };
    add(kQuote);
    add('\r');
    add('\n');
    for (const char c : separator()) add(c);
    const std::size_t n = distinct.size();
    scanBytes_ = n <= 4 ? 4 : n <= 8 ? 8 : n <= 16 ? 16 : 0;
    for (std::size_t i = 0; i < specialBlocks_.size(); ++i)
        specialBlocks_[i].fill(i < n ? distinct[i] : distinct.front());
}

namespace {

#ifdef __SSE2__
// Copies size bytes and tells whether any of them equals a byte of the four
// blocks: one pass, while the bytes are in registers anyway. Never reads or
// writes past either end: blocks of sixteen, the last one overlapping the
// one before it, for shorter runs two words that overlap, and for one to
// three bytes the first, middle and last.
bool copyFinding(char* to, const char* from, std::size_t size, const std::array<char, 16>* blocks) {
    const auto want = [&](int i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(blocks[i].data())); };
    const __m128i w0 = want(0), w1 = want(1), w2 = want(2), w3 = want(3);
    const auto hits = [&](__m128i b) {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, w0), _mm_cmpeq_epi8(b, w1)),
                            _mm_or_si128(_mm_cmpeq_epi8(b, w2), _mm_cmpeq_epi8(b, w3)));
    };
    if (size >= 16) {
        __m128i found = _mm_setzero_si128();
        std::size_t i = 0;
        for (; i + 16 <= size; i += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), b);
            found = _mm_or_si128(found, hits(b));
        }
        if (i < size) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + size - 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + size - 16), b);
            found = _mm_or_si128(found, hits(b));
        }
        return _mm_movemask_epi8(found) != 0;
    }
    if (size >= 8) {
        std::int64_t head;
        std::int64_t tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + size - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + size - 8, &tail, 8);
        return _mm_movemask_epi8(hits(_mm_set_epi64x(tail, head))) != 0;
    }
    if (size >= 4) {
        std::int32_t head;
        std::int32_t tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + size - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + size - 4, &tail, 4);
        return (_mm_movemask_epi8(hits(_mm_set_epi32(0, 0, tail, head))) & 0xFF) != 0;
    }
    if (size == 0) return false;
    // One to three bytes: the first, the middle and the last cover them.
    const char first = from[0];
    const char middle = from[size / 2];
    const char last = from[size - 1];
    to[0] = first;
    to[size / 2] = middle;
    to[size - 1] = last;
    const int word = static_cast<unsigned char>(first) | static_cast<unsigned char>(middle) << 8 |
                     static_cast<unsigned char>(last) << 16;
    return (_mm_movemask_epi8(hits(_mm_cvtsi32_si128(word))) & 0x7) != 0;
}
#endif

}  // namespace

void FieldEncoder::copyPlain(OutputBuffer& out, std::string_view value) {
#ifdef __SSE2__
    char* to = out.room(value.size());
    if (to == nullptr) [[unlikely]] {
        copyLarge(out, value);
        return;
    }
    const bool maybe = copyFinding(to, value.data(), value.size(), specialBlocks_.data());
    out.wrote(value.size());
    if (maybe) [[unlikely]] countIfMisleading(value);
#else
    copyLarge(out, value);
#endif
}

// Values larger than the output buffer (and every value without SSE2).
void FieldEncoder::copyLarge(OutputBuffer& out, std::string_view value) {
    out.append(value);
    if (std::any_of(value.begin(), value.end(), [&](char c) { return special_[static_cast<unsigned char>(c)]; }))
        countIfMisleading(value);
}

// value holds a quote, CR, LF or a byte that may start the separator: a
// separator of one byte is all there, a longer one must be there whole.
void FieldEncoder::countIfMisleading(std::string_view value) {
    if (separatorBytes_.size() <= 1 || misleads(value, false)) ++ambiguous_;
}

bool FieldEncoder::misleads(std::string_view written, bool guard) const {
    if (written.find_first_of("\"\r\n") != std::string_view::npos) return true;
    const std::string_view sep = separator();
    if (sep.empty()) return false;
    // The guard before the value may begin the separator.
    if (guard && sep.front() == kGuard && written.substr(0, sep.size() - 1) == sep.substr(1)) return true;
    return written.find(sep) != std::string_view::npos;
}

void FieldEncoder::start(OutputBuffer& out) const {
    if (format_.byteOrderMark) out.append(kByteOrderMark);
}

void FieldEncoder::header(OutputBuffer& out, const QStringList& names) {
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0) out.append(separator());
        const QByteArray name = names[i].toUtf8();
        const std::string_view v = view(name);
        text(out, v, format_.formulaGuard && startsFormula(v));
    }
    endLine(out);
}

void FieldEncoder::formatted(OutputBuffer& out, std::size_t column, std::optional<std::string_view> value) {
    if (!value) {
        out.append(nullText());
        return;
    }
    const ColumnKind kind = column < columns_.size() ? columns_[column] : ColumnKind{};
    if (kind.bit && bitsAsNumbers(format_)) {
        BitDigits digits;
        text(out, bitDigits(*value, digits), false);
        return;
    }
    const std::string_view written =
        kind.binary && format_.binary != BinaryEncoding::Raw ? encode(*value) : *value;
    const bool guard = !kind.binary && format_.formulaGuard && !kind.numeric && startsFormula(written);
    if (format_.quoting == Quoting::None && misleads(written, guard)) ++ambiguous_;
    text(out, written, guard);
}

void FieldEncoder::text(OutputBuffer& out, std::string_view value, bool guard) {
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
    if (guard) out.append(&kGuard, 1);
    // Each inner quote is written twice.
    for (;;) {
        const void* hit = value.empty() ? nullptr : std::memchr(value.data(), kQuote, value.size());
        if (hit == nullptr) break;
        const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(hit) - value.data()) + 1;
        out.append(value.data(), n);
        out.append(&kQuote, 1);
        value.remove_prefix(n);
    }
    out.append(value);
    out.append(&kQuote, 1);
}

bool FieldEncoder::needsQuotes(std::string_view value) const {
#ifdef __SSE2__
    switch (scanBytes_) {
        case 4: return holdsSpecial<4>(value);  // a separator of one byte
        case 8: return holdsSpecial<8>(value);
        case 16: return holdsSpecial<16>(value);
        default: break;
    }
#endif
    for (const char c : value)
        if (special_[static_cast<unsigned char>(c)]) return true;
    return false;
}

#ifdef __SSE2__
// Whether value holds one of the N bytes of specialBlocks_. Most values hold
// none: compare sixteen at a time (the last block overlapping the one before
// it, so nothing past the value is read).
template <int N>
bool FieldEncoder::holdsSpecial(std::string_view value) const {
    const char* p = value.data();
    const std::size_t size = value.size();
    __m128i wanted[N];
    for (int i = 0; i < N; ++i) wanted[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(specialBlocks_[i].data()));
    const auto hits = [&](__m128i block) {
        __m128i found = _mm_cmpeq_epi8(block, wanted[0]);
        for (int i = 1; i < N; ++i) found = _mm_or_si128(found, _mm_cmpeq_epi8(block, wanted[i]));
        return static_cast<unsigned>(_mm_movemask_epi8(found));
    };
    const auto at = [&](std::size_t start) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + start)); };
    if (size >= 16) {
        std::size_t i = 0;
        for (; i + 16 <= size; i += 16)
            if (hits(at(i)) != 0) return true;
        return i < size && hits(at(size - 16)) != 0;
    }
    // Shorter values: two words that overlap cover it.
    if (size >= 8) {
        std::int64_t head;
        std::int64_t tail;
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + size - 8, 8);
        return hits(_mm_set_epi64x(tail, head)) != 0;
    }
    if (size >= 4) {
        std::int32_t head;
        std::int32_t tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + size - 4, 4);
        return (hits(_mm_set_epi32(0, 0, tail, head)) & 0xFFu) != 0;
    }
    for (std::size_t i = 0; i < size; ++i)
        if (special_[static_cast<unsigned char>(p[i])]) return true;
    return false;
}
#endif

std::string_view FieldEncoder::encode(std::string_view bytes) {
    encodeBinary(bytes, format_.binary, encoded_);
    return encoded_;
}

}  // namespace exporter
