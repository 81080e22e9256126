#include "export/formats/sql/SqlSink.h"

#include "db/Identifier.h"
#include "export/formats/Encoding.h"
#include "export/output/OutputBuffer.h"

#include <cstring>

namespace exporter {
namespace {

// Text the statement cannot hold between quotes as it is: a backslash is an
// escape unless NO_BACKSLASH_ESCAPES is set; NUL, CR, LF and Ctrl-Z may be
// changed by the client reading the file.
bool needsHex(std::string_view v) {
    for (const char c : v)
        if (c == '\\' || c == '\0' || c == '\r' || c == '\n' || c == '\x1a') return true;
    return false;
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
    tuple(values, lengths);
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

void SqlSink::tuple(const char* const* values, const unsigned long* lengths) {
    using T = db::Column::Type;
    out_.append("(", 1);
    for (std::size_t i = 0; i < types_.size(); ++i) {
        if (i > 0) out_.append(",", 1);
        if (values[i] == nullptr) {
            out_.append("NULL", 4);
            continue;
        }
        const std::string_view v(values[i], lengths[i]);
        switch (types_[i]) {
            case T::Integer:
            case T::Decimal:
            case T::Float:
            case T::Double:
                out_.append(v);
                break;
            case T::Date:
            case T::DateTime:
            case T::Time:
                out_.append("'", 1);
                out_.append(v);
                out_.append("'", 1);
                break;
            case T::Text:
                text(v);
                break;
            case T::Binary:
                hex(v);
                break;
            case T::Bit:
                bits(v);
                break;
        }
    }
    out_.append(")", 1);
}

void SqlSink::text(std::string_view v) {
    if (needsHex(v)) {
        out_.append("_utf8mb4 ", 9);
        hex(v);
        return;
    }
    out_.append("'", 1);
    for (;;) {
        const void* hit = v.empty() ? nullptr : std::memchr(v.data(), '\'', v.size());
        if (hit == nullptr) break;
        const std::size_t upTo = static_cast<std::size_t>(static_cast<const char*>(hit) - v.data()) + 1;
        out_.append(v.data(), upTo);
        out_.append("'", 1);
        v.remove_prefix(upTo);
    }
    out_.append(v);
    out_.append("'", 1);
}

void SqlSink::hex(std::string_view v) {
    out_.append("X'", 2);
    appendEncoded(out_, v, BinaryEncoding::Hex);
    out_.append("'", 1);
}

void SqlSink::bits(std::string_view v) {
    out_.append("b'", 2);
    if (v.empty()) out_.append("0", 1);
    for (const char c : v) {
        char eight[8];
        for (int bit = 0; bit < 8; ++bit) eight[bit] = (static_cast<unsigned char>(c) >> (7 - bit)) & 1 ? '1' : '0';
        out_.append(eight, 8);
    }
    out_.append("'", 1);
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
