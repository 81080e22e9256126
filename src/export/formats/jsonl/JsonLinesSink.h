#pragma once

#include "export/request/FormatOptions.h"
#include "export/formats/FormattedRows.h"
#include "export/formats/Sink.h"

#include <string>
#include <vector>

namespace exporter {

class OutputBuffer;

// JSON Lines: one object per row, its keys the column names in result
// order, each line ended by LF. The column's type, never the text, decides
// a value's JSON type:
// - integers (and BIT) are numbers while a double holds them exactly
//   (|v| <= 2^53), strings beyond;
// - DECIMAL values are strings, so no digit is lost;
// - FLOAT and DOUBLE are numbers as the server writes them, whole ones with
//   ".0" so that they read as floating point; text that is no JSON number
//   (not a number, infinite) becomes null and is counted;
// - numbers of zero-filled columns lose the leading zeros ("00042" is 42,
//   "0000001.50" is 1.50);
// - DATE and TIME as the server writes them, DATETIME and TIMESTAMP with a
//   T between date and time ("2024-01-02T03:04:05.123456"); zero dates
//   ("0000-00-00", a zero month or day) have no ISO form and keep the
//   server's text;
// - text is a JSON string; bytes that are not UTF-8 become U+FFFD and are
//   counted;
// - binary values are base64 (or hex) strings; NULL is null.
// Columns with the same name are refused when the sink is made: the keys
// of an object must differ.
class JsonLinesSink : public Sink, public RowsMerger {
public:
    JsonLinesSink(OutputBuffer& out, const std::vector<db::Column>& columns, const FormatOptions& format);

    void start() override {}
    void header() override {}  // the keys name the columns on every line
    void row(const char* const* values, const unsigned long* lengths) override;
    void finish() override {}
    ValueCounts counts() const override { return {.replacedBytes = replacedBytes_, .nonFinite = nonFinite_}; }
    QStringList warnings() const override;
    RowsMerger* merger() override { return this; }
    void formatted(const FormattedRows& rows, std::size_t first, std::size_t last) override {
        out_.append(rows.span(first, last));
    }
    void absorb(const ValueCounts& counts) override {
        replacedBytes_ += counts.replacedBytes;
        nonFinite_ += counts.nonFinite;
    }

private:
    // Numbers without the leading zeros of zero-filled columns, which JSON
    // numbers may not have.
    void integer(std::string_view text);
    void decimal(std::string_view text);
    void string(std::string_view text);
    void floating(std::string_view text);
    void dateTime(std::string_view text);

    OutputBuffer& out_;
    std::vector<db::Column::Type> types_;
    std::vector<std::string> keys_;  // {"name": and ,"name":
    BinaryEncoding binary_;
    long long replacedBytes_ = 0;
    long long nonFinite_ = 0;
};


}  // namespace exporter
