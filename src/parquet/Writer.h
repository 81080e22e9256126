#pragma once

#include "parquet/ByteSink.h"
#include "parquet/Options.h"
#include "parquet/Schema.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace parquet {

class ColumnWriter;
class Output;
class PagePipeline;
struct RowGroupMeta;

// Writes one Parquet file into a ByteSink, row by row: the values of a row
// are appended left to right, one per column, then endRow(); finish()
// writes the last row group and the footer. A row group is written
// whenever it reaches the options' row or byte limit, so memory stays
// bounded whatever the number of rows.
//
// A value that does not fit its column (a null in a required column, an
// INT32 for an INT64 column, a fixed-length array of another length), a
// row with too few or too many values, or any call after finish() throws
// WriteError and changes nothing. A failure of the sink or of a codec throws
// too (from the call that met it, or with background compression from a
// later one), and leaves the writer unusable: the file will not be
// finished. Without finish() the sink holds no complete file.
class Writer {
public:
    Writer(ByteSink& sink, std::vector<ColumnSpec> columns, WriterOptions options = {});
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void appendNull();
    void appendBool(bool value);
    void appendInt32(std::int32_t value);    // INT32, and the logical types stored in it
    void appendInt64(std::int64_t value);    // INT64: an unsigned 64-bit value as its bits
    void appendFloat(float value);
    void appendDouble(double value);
    void appendBytes(const void* data, std::size_t size);   // BYTE_ARRAY and FIXED_LEN_BYTE_ARRAY
    void endRow();

    void finish();

    const std::vector<ColumnSpec>& columns() const { return specs_; }
    std::int64_t rows() const { return rows_; }

private:
    enum class State { Open, Finished, Failed };

    void requireOpen(const char* call) const;
    ColumnWriter& nextColumn(const char* call);
    ColumnWriter& next(PhysicalType type, const char* call);
    template <typename Add>
    void guarded(Add add);
    void closeRowGroup();
    void writeFooter();

    WriterOptions options_;
    std::vector<ColumnSpec> specs_;
    std::unique_ptr<Output> out_;
    std::unique_ptr<PagePipeline> pipeline_;
    std::vector<std::unique_ptr<ColumnWriter>> columns_;
    std::vector<RowGroupMeta> rowGroups_;
    State state_ = State::Open;
    std::size_t open_ = 0;         // columns a row may still reach: 0 once the writer is closed
    std::size_t cursor_ = 0;       // the column the next value goes to
    std::size_t groupRows_ = 0;
    std::size_t groupBytes_ = 0;   // the row group's values, unencoded
    std::int64_t rows_ = 0;
};

}  // namespace parquet
