/*
 * Declares the delimited-text sink, which passes each row's values to a FieldEncoder column by
 * column and then ends the line. It is also its own RowsMerger: rows already formatted elsewhere
 * are appended byte for byte, and their ambiguous-value counts are added through absorb() so that
 * counts() covers them too.
 */
#pragma once

#include "export/formats/text/FieldEncoder.h"
#include "export/formats/FormattedRows.h"
#include "export/formats/Sink.h"

namespace exporter {

class OutputBuffer;

// Delimited text: a line per row, values joined by the separator, by the
// format options (export/formats/text/FieldEncoder.h).
class TextSink : public Sink, public RowsMerger {
public:
    TextSink(OutputBuffer& out, const std::vector<db::Column>& columns, const FormatOptions& format,
             QByteArray separator);

    void start() override { writer_.start(out_); }
    void header() override { writer_.header(out_, names_); }
    void row(const char* const* values, const unsigned long* lengths) override {
        for (int i = 0; i < count_; ++i)
            writer_.field(out_, i,
                          values[i] ? std::optional<std::string_view>(std::in_place, values[i], lengths[i])
                                    : std::nullopt);
        writer_.endLine(out_);
    }
    void finish() override {}
    ValueCounts counts() const override { return {.ambiguous = writer_.ambiguousValues()}; }
    RowsMerger* merger() override { return this; }
    void formatted(const FormattedRows& rows, std::size_t first, std::size_t last) override {
        // Copied unchanged: these bytes were already encoded.
        out_.append(rows.span(first, last));
    }
    void absorb(const ValueCounts& counts) override { writer_.countAmbiguous(counts.ambiguous); }

private:
    OutputBuffer& out_;
    QStringList names_;
    int count_;
    FieldEncoder writer_;
};

// What the text format needs of each column, in result order.
std::vector<ColumnKind> columnKinds(const std::vector<db::Column>& columns);

}  // namespace exporter
