#pragma once

#include "export/request/FormatOptions.h"
#include "export/formats/parquet/ParquetColumns.h"
#include "export/formats/Sink.h"
#include "parquet/ByteSink.h"
#include "parquet/Options.h"

#include <memory>
#include <string>
#include <vector>

namespace parquet {
class Writer;
}

namespace exporter {

class OutputBuffer;

// The writer's bytes into the export's file, in order.
class OutputBytes : public parquet::ByteSink {
public:
    explicit OutputBytes(OutputBuffer& out) : out_(out) {}
    void write(const void* data, std::size_t size) override;

private:
    OutputBuffer& out_;
};

// A Parquet file: one column per result column, typed as the server types
// it (export/ParquetColumns.h), written by the program's own writer
// (src/parquet) in row groups of bounded size, each column chunk with its
// statistics, pages compressed with the chosen codec (zstd unless another
// is chosen). Text is UTF-8, bytes that are not become U+FFFD and are
// counted. A value the column's type cannot hold (a zero date, a day the
// month lacks, a GEOMETRY with an SRID, which WKB does not carry) fails the
// export, naming its column and row; nothing is ever written as another
// value or as a null. Columns of the same name are refused when the sink
// is made.
class ParquetSink : public Sink, public RowsMerger {
public:
    ParquetSink(OutputBuffer& out, const std::vector<db::Column>& columns, const FormatOptions& format);
    ~ParquetSink() override;

    void start() override {}
    void header() override {}  // the names are in the file's schema
    void row(const char* const* values, const unsigned long* lengths) override;
    void finish() override;
    RowsMerger* merger() override { return this; }
    // Rows read on another thread (RawRowSink), written in their order.
    void formatted(const FormattedRows& rows, std::size_t first, std::size_t last) override;
    // The values' bytes as the server sent them: a part's size before
    // its pages are encoded and compressed.
    long long partBytes() const override { return valueBytes_; }
    QStringList warnings() const override;

private:
    void put(const ParquetColumn& column, std::string_view v);
    void integer(const ParquetColumn& column, std::string_view v);
    void decimal(const ParquetColumn& column, std::string_view v);
    void text(std::string_view v);
    void geometry(std::string_view v);
    // Fails the export naming the value (a null QString: not shown), its
    // column and row, why it cannot be written and what to do instead (by
    // default: the column as text).
    [[noreturn]] void refuse(const QString& value, const QString& why, const QString& remedy = {}) const;

    OutputBytes bytes_;
    std::vector<ParquetColumn> columns_;
    std::unique_ptr<parquet::Writer> writer_;
    std::size_t column_ = 0;    // the value being written, for a refusal's message
    long long rows_ = 0;
    long long replaced_ = 0;    // bytes that were not UTF-8
    long long valueBytes_ = 0;
    std::string scratch_;
};

// The writer's options for the chosen codec, with the request's tuning
// (smaller row groups for a test, compression on a thread of its own for
// the benchmark).
parquet::WriterOptions parquetOptions(const FormatOptions& format);

}  // namespace exporter
