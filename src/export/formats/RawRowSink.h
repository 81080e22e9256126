#pragma once

#include "export/formats/FormattedRows.h"
#include "export/formats/Sink.h"

namespace exporter {

// The rows of a file that one writer must make whole (a workbook), read on
// another thread: each value as the library gave it, its length in four
// bytes (all ones for NULL) and then its bytes, for replayRawRows to hand
// to the file's sink in order.
class RawRowSink : public Sink {
public:
    RawRowSink(OutputBuffer& out, std::size_t columns) : out_(out), columns_(columns) {}

    void start() override {}
    void header() override {}
    void row(const char* const* values, const unsigned long* lengths) override;
    void finish() override {}

private:
    OutputBuffer& out_;
    std::size_t columns_;
};

// Rows [first, last) of a RawRowSink's chunk, each given to sink.row().
void replayRawRows(const FormattedRows& rows, std::size_t first, std::size_t last, std::size_t columns, Sink& sink);

}  // namespace exporter
