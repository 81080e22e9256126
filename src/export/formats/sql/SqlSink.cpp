#include "export/formats/sql/SqlSink.h"

#include "db/Identifier.h"
#include "export/formats/Encoding.h"
#include "export/output/OutputBuffer.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace exporter {
namespace {

// Text the statement cannot hold between quotes as it is: a backslash is an
// escape unless NO_BACKSLASH_ESCAPES is set; NUL, CR, LF and Ctrl-Z may be
// changed by the client reading the file.
constexpr bool unquotable(char c) { return c == '\\' || c == '\0' || c == '\r' || c == '\n' || c == '\x1a'; }

// What a text value needs between quotes, found in one pass over it,
// sixteen bytes at a time: nothing, its quotes doubled, or hex instead.
enum class TextCare { None, Quotes, Hex };

TextCare textCare(std::string_view v) {
    const char* p = v.data();
    std::size_t i = 0;
    bool quotes = false;
#ifdef __SSE2__
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i nul = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i eof = _mm_set1_epi8('\x1a');
    const __m128i quote = _mm_set1_epi8('\'');
    for (; i + 16 <= v.size(); i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, backslash), _mm_cmpeq_epi8(b, nul)),
                         _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, lf)), _mm_cmpeq_epi8(b, eof)));
        if (_mm_movemask_epi8(hit) != 0) return TextCare::Hex;
        quotes = quotes || _mm_movemask_epi8(_mm_cmpeq_epi8(b, quote)) != 0;
    }
#endif
    for (; i < v.size(); ++i) {
        if (unquotable(p[i])) return TextCare::Hex;
        quotes = quotes || p[i] == '\'';
    }
    return quotes ? TextCare::Quotes : TextCare::None;
}

// Bytes written where room for them was made beforehand.
struct Cursor {
    char* at;
    void append(const char* data, std::size_t size) {
        std::memcpy(at, data, size);
        at += size;
    }
    void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }
};

void appendHexDigits(OutputBuffer& out, std::string_view v) { appendEncoded(out, v, BinaryEncoding::Hex); }
void appendHexDigits(Cursor& out, std::string_view v) { out.at = encodeBinaryTo(v, BinaryEncoding::Hex, out.at); }

template <class Out>
void hex(Out& out, std::string_view v) {
    out.append("X'", 2);
    appendHexDigits(out, v);
    out.append("'", 1);
}

template <class Out>
void text(Out& out, std::string_view v) {
    const TextCare care = textCare(v);
    if (care == TextCare::Hex) {
        out.append("_utf8mb4 ", 9);
        hex(out, v);
        return;
    }
    out.append("'", 1);
    while (care == TextCare::Quotes) {
        const void* hit = v.empty() ? nullptr : std::memchr(v.data(), '\'', v.size());
        if (hit == nullptr) break;
        const std::size_t upTo = static_cast<std::size_t>(static_cast<const char*>(hit) - v.data()) + 1;
        out.append(v.data(), upTo);
        out.append("'", 1);
        v.remove_prefix(upTo);
    }
    out.append(v);
    out.append("'", 1);
}

template <class Out>
void bits(Out& out, std::string_view v) {
    out.append("b'", 2);
    if (v.empty()) out.append("0", 1);
    for (const char c : v) {
        char eight[8];
        for (int bit = 0; bit < 8; ++bit) eight[bit] = (static_cast<unsigned char>(c) >> (7 - bit)) & 1 ? '1' : '0';
        out.append(eight, 8);
    }
    out.append("'", 1);
}

// One row's values between parentheses, each as a literal of its type.
template <class Out>
void writeTuple(Out& out, const std::vector<db::Column::Type>& types, const char* const* values,
                const unsigned long* lengths) {
    using T = db::Column::Type;
    out.append("(", 1);
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (i > 0) out.append(",", 1);
        if (values[i] == nullptr) {
            out.append("NULL", 4);
            continue;
        }
        const std::string_view v(values[i], lengths[i]);
        switch (types[i]) {
            case T::Integer:
            case T::Decimal:
            case T::Float:
            case T::Double:
                out.append(v);
                break;
            case T::Date:
            case T::DateTime:
            case T::Time:
                out.append("'", 1);
                out.append(v);
                out.append("'", 1);
                break;
            case T::Text:
                text(out, v);
                break;
            case T::Binary:
                hex(out, v);
                break;
            case T::Bit:
                bits(out, v);
                break;
        }
    }
    out.append(")", 1);
}

// A line of a comment must not end the comment.
QString oneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

}  // namespace

SqlSink::SqlSink(OutputBuffer& out, const std::vector<db::Column>& columns, const QString& table,
                 const QString& source, long long rowsPerStatement, FormattedRows* chunk)
    : out_(out), source_(source), rowsPerStatement_(rowsPerStatement), chunk_(chunk) {
    requireDistinctNames(columns, QStringLiteral("an INSERT statement names each column once"));
    QStringList names;
    for (const db::Column& c : columns) {
        names << c.name;
        types_.push_back(c.type);
    }
    insert_ = (QStringLiteral("INSERT INTO ") + db::quoteIdentifier(table) + QStringLiteral(" (") +
               db::quoteIdentifierList(names) + QStringLiteral(") VALUES\n"))
                  .toStdString();
}

void SqlSink::start() {
    // The loading session's settings are kept and put back at the end. The
    // file's own: no AUTO_INCREMENT number for a 0 and nothing that refuses
    // or changes a value the server held (zero dates, empty texts); TIMESTAMP
    // values in UTC, as the export read them.
    const std::string head =
        (QStringLiteral("-- Rows of ") + oneLine(source_) +
         QStringLiteral(", written by Stavrix.\n"
                        "-- Load with: mariadb --default-character-set=utf8mb4 DATABASE < FILE\n"
                        "SET @stavrix_character_set_client = @@character_set_client, "
                        "@stavrix_character_set_results = @@character_set_results, "
                        "@stavrix_collation_connection = @@collation_connection;\n"
                        "SET NAMES utf8mb4;\n"
                        "SET @stavrix_sql_mode = @@SESSION.sql_mode, @stavrix_time_zone = @@SESSION.time_zone;\n"
                        "SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO', SESSION time_zone = '+00:00';\n"))
            .toStdString();
    out_.append(head);
}

std::size_t SqlSink::bound(const char* const* values, const unsigned long* lengths) const {
    // The most this row can take: every byte written as two hex digits, or
    // eight binary ones for BIT, and a literal's marks.
    std::size_t most = 4;
    for (std::size_t i = 0; i < types_.size(); ++i)
        most += 16 + (values[i] ? lengths[i] * (types_[i] == db::Column::Type::Bit ? 8 : 2) : 0);
    return most;
}

void SqlSink::row(const char* const* values, const unsigned long* lengths) {
    const std::size_t most = bound(values, lengths);
    if (chunk_ != nullptr) {
        // Formatted apart: the statement around it is the file's sink's.
        chunk_->bounds.push_back(most);
    } else {
        beginRow(most);
    }
    tuple(values, lengths, most);
}

void SqlSink::formatted(const FormattedRows& rows, std::size_t first, std::size_t last) {
    for (std::size_t r = first; r < last; ++r) {
        beginRow(rows.bounds[r]);
        out_.append(rows.span(r, r + 1));
    }
}

void SqlSink::beginRow(std::size_t bound) {
    if (rowsInStatement_ > 0 &&
        ((rowsPerStatement_ > 0 && rowsInStatement_ >= rowsPerStatement_) ||
         out_.size() - statementStart_ + bound > kStatementBytes))
        endStatement();
    if (rowsInStatement_ == 0) {
        statementStart_ = out_.size();
        out_.append(insert_);
    } else {
        out_.append(",\n", 2);
    }
    ++rowsInStatement_;
}

void SqlSink::tuple(const char* const* values, const unsigned long* lengths, std::size_t most) {
    // Within the row's bound no write needs a test for room; a row too large
    // for the buffer is appended piece by piece.
    if (char* to = out_.room(most)) {
        Cursor cursor{to};
        writeTuple(cursor, types_, values, lengths);
        out_.wrote(static_cast<std::size_t>(cursor.at - to));
    } else {
        writeTuple(out_, types_, values, lengths);
    }
}

void SqlSink::endStatement() {
    out_.append(";\n", 2);
    rowsInStatement_ = 0;
}

void SqlSink::finish() {
    if (rowsInStatement_ > 0) endStatement();
    out_.append(std::string_view(
        "SET SESSION sql_mode = @stavrix_sql_mode, SESSION time_zone = @stavrix_time_zone;\n"
        "SET character_set_client = @stavrix_character_set_client, "
        "character_set_results = @stavrix_character_set_results, "
        "collation_connection = @stavrix_collation_connection;\n"));
}

}  // namespace exporter
