/*
 * Writes each row as one JSON object on its own line, choosing each value's JSON form from the
 * column type recorded at construction. The constructor escapes every key once, with its leading
 * brace or comma, so row only appends key and value pairs and then the closing brace. Text goes
 * through a scan for bytes that need escaping or UTF-8 checks, using SSE2 where the compiler
 * offers it. Replaced bytes and non-finite floats are counted in the sink. absorb adds the counts
 * of chunks formatted elsewhere, so warnings reports totals for the whole file.
 */
#include "export/formats/jsonl/JsonLinesSink.h"

#include "core/Failure.h"
#include "db/Errors.h"
#include "export/formats/Encoding.h"
#include "export/output/OutputBuffer.h"

#include <QSet>

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace exporter {
namespace {

constexpr std::string_view kNull("null", 4);
// 2^53: above it a double skips integers.
constexpr std::string_view kLargestExact("9007199254740992", 16);

// The bytes a JSON string cannot hold as they are: controls, the quote and
// the backslash; and bytes of 0x80 and up, which must be checked as UTF-8.
constexpr bool needsCare(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

// How many bytes from the start need no care.
std::size_t plainPrefix(const char* p, std::size_t n) {
    std::size_t i = 0;
#ifdef __SSE2__
    // As signed bytes, both controls and bytes of 0x80 and up are below 0x20.
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; i + 16 <= n; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hit = _mm_or_si128(_mm_cmplt_epi8(b, space),
                                         _mm_or_si128(_mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(b, backslash)));
        // The lowest set mask bit is the first flagged byte in the 16-byte block, so the returned
        // offset is exact.
        if (const int mask = _mm_movemask_epi8(hit)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    // This loop checks the tail shorter than 16 bytes, and the whole text when SSE2 is absent.
    for (; i < n; ++i)
        if (needsCare(static_cast<unsigned char>(p[i]))) return i;
    return n;
}

// \u00XX: a control character that has no short escape.
struct ControlEscape {
    char text[6];
    explicit ControlEscape(unsigned char c) : text{'\\', 'u', '0', '0'} { putHex(c, text + 4, HexCase::Lower); }
    std::string_view view() const { return {text, sizeof text}; }
};

// A JSON number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view t) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i > start;
    };
    if (i < t.size() && t[i] == '-') ++i;
    // A leading zero may not be followed by more digits. For "012" parsing stops after the 0, and
    // the final length test fails.
    if (i < t.size() && t[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits()) return false;
    }
    // Text such as "nan", "inf" or "1e" fails one of the tests above and returns false.
    return i == t.size();
}

// A date or date and time whose month or day is zero: not a calendar date.
bool isZeroDate(std::string_view t) {
    // Checks the month digits (5-6) and day digits (8-9) of a YYYY-MM-DD prefix, so "2024-00-10"
    // and "0000-00-00 00:00:00" both count as zero dates.
    return t.size() >= 10 && ((t[5] == '0' && t[6] == '0') || (t[8] == '0' && t[9] == '0'));
}

}  // namespace

JsonLinesSink::JsonLinesSink(OutputBuffer& out, const std::vector<db::Column>& columns, const FormatOptions& format)
    : out_(out), binary_(textualBinary(format.binary)) {
    // Duplicates are refused before any key is built, so a sink never exists with clashing keys.
    requireDistinctNames(columns, QStringLiteral("the keys of a JSON object must differ"));
    for (const db::Column& c : columns) {
        types_.push_back(c.type);
        // The key as it goes into every line, escaped once here.
        const QByteArray name = c.name.toUtf8();
        // The first key carries the object's opening brace and every later key a comma. A line is
        // therefore the keys and values in turn, followed by "}\n".
        std::string key = keys_.empty() ? "{" : ",";
        key += '"';
        for (const char ch : name) {
            const auto u = static_cast<unsigned char>(ch);
            if (u == '"' || u == '\\') {
                key += '\\';
                key += ch;
            } else if (u < 0x20) {
                key += ControlEscape(u).view();
            } else {
                key += ch;
            }
        }
        key += "\":";
        keys_.push_back(std::move(key));
    }
}

void JsonLinesSink::row(const char* const* values, const unsigned long* lengths) {
    const std::size_t n = types_.size();
    // With no columns there is no first key to carry the opening brace, so an empty object is
    // written instead.
    if (n == 0) {
        out_.append("{}\n", 3);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        out_.append(keys_[i]);
        if (values[i] == nullptr) {
            out_.append(kNull);
            continue;
        }
        const std::string_view v(values[i], lengths[i]);
        using T = db::Column::Type;
        switch (types_[i]) {
            case T::Integer:
                integer(v);
                break;
            case T::Decimal:
                decimal(v);
                break;
            case T::Date:
            case T::Time:
                // Digits, signs, points, colons and dashes: nothing to escape.
                out_.append("\"", 1);
                out_.append(v);
                out_.append("\"", 1);
                break;
            case T::Float:
            case T::Double:
                floating(v);
                break;
            case T::DateTime:
                dateTime(v);
                break;
            case T::Bit: {
                // BIT bytes are turned into digit text in a local buffer and then follow the
                // integer rule, so a BIT value above 2^53 becomes a string.
                BitDigits digits;
                integer(bitDigits(v, digits));
                break;
            }
            case T::Text:
                string(v);
                break;
            case T::Binary:
                out_.append("\"", 1);
                appendEncoded(out_, v, binary_);
                out_.append("\"", 1);
                break;
        }
    }
    out_.append("}\n", 2);
}

void JsonLinesSink::integer(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = numberDigits(text);
    // Digit strings of equal length compare as numbers do. 9007199254740992 stays a number, while
    // 9007199254740993 is written as a quoted string.
    const bool exact = digits.size() < kLargestExact.size() ||
                       (digits.size() == kLargestExact.size() && digits <= kLargestExact);
    if (!exact) out_.append("\"", 1);
    // The sign is written apart from the digits, so a negative zero is written as a plain 0.
    if (negative && digits != "0") out_.append("-", 1);
    out_.append(digits);
    if (!exact) out_.append("\"", 1);
}

void JsonLinesSink::decimal(std::string_view text) {
    out_.append("\"", 1);
    // DECIMAL is always quoted, so no reader rounds a wide value through a double.
    if (!text.empty() && text.front() == '-') out_.append("-", 1);
    out_.append(numberDigits(text));
    out_.append("\"", 1);
}

void JsonLinesSink::floating(std::string_view text) {
    const std::string_view digits = numberDigits(text);
    // Only text that starts with a digit and forms a whole JSON number is written as a number.
    // Anything else is counted as non-finite and written as null.
    if (!digits.empty() && digits.front() >= '0' && digits.front() <= '9' && isJsonNumber(digits)) {
        if (!text.empty() && text.front() == '-') out_.append("-", 1);
        out_.append(digits);
        // The server writes whole values without a point; with one, readers
        // that tell integers from floating point read the column's type.
        if (digits.find_first_of(".eE") == std::string_view::npos) out_.append(".0", 2);
        return;
    }
    ++nonFinite_;
    out_.append(kNull);
}

void JsonLinesSink::dateTime(std::string_view text) {
    out_.append("\"", 1);
    const std::size_t space = text.find(' ');
    // Zero dates and text without a space keep the server's text, so no T goes into "0000-00-00
    // 00:00:00".
    if (space == std::string_view::npos || isZeroDate(text)) {
        out_.append(text);
    } else {
        // "2024-01-02 03:04:05" becomes "2024-01-02T03:04:05".
        out_.append(text.substr(0, space));
        out_.append("T", 1);
        out_.append(text.substr(space + 1));
    }
    out_.append("\"", 1);
}

void JsonLinesSink::string(std::string_view text) {
    out_.append("\"", 1);
    const char* p = text.data();
    std::size_t n = text.size();
    while (n > 0) {
        const std::size_t plain = plainPrefix(p, n);
        out_.append(p, plain);
        p += plain;
        n -= plain;
        if (n == 0) break;
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x80) {
            // A length of 0 marks a byte that starts no valid UTF-8 sequence. Only that one byte
            // is replaced and scanning resumes at the next, so each bad byte becomes one U+FFFD
            // and adds one to the count.
            const std::size_t len = utf8SequenceLength(reinterpret_cast<const unsigned char*>(p), n);
            if (len == 0) {
                out_.append(kReplacement);
                ++replacedBytes_;
                ++p;
                --n;
            } else {
                out_.append(p, len);
                p += len;
                n -= len;
            }
            continue;
        }
        switch (c) {
            case '"': out_.append("\\\"", 2); break;
            case '\\': out_.append("\\\\", 2); break;
            case '\n': out_.append("\\n", 2); break;
            case '\r': out_.append("\\r", 2); break;
            case '\t': out_.append("\\t", 2); break;
            case '\b': out_.append("\\b", 2); break;
            case '\f': out_.append("\\f", 2); break;
            default: {
                out_.append(ControlEscape(c).view());
            }
        }
        ++p;
        --n;
    }
    out_.append("\"", 1);
}

QStringList JsonLinesSink::warnings() const {
    QStringList w;
    // The counts include those that absorb added from merged chunks.
    if (replacedBytes_ > 0)
        w << QString::number(replacedBytes_) +
                 QStringLiteral(" bytes of text that were not UTF-8 were written as the replacement character U+FFFD.");
    if (nonFinite_ > 0)
        w << QString::number(nonFinite_) +
                 QStringLiteral(" floating-point values that are not finite numbers were written as null.");
    return w;
}

}  // namespace exporter
