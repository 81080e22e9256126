#pragma once

#include "export/formats/FormattedRows.h"
#include "export/formats/Sink.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace exporter {

// A NULL's length in a raw row.
constexpr std::uint32_t kRawNull = 0xFFFFFFFF;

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

// One row laid out as RawRowSink lays it out, appended to `out` (anything
// with append(const char*, size)).
template <class Out>
void appendRawRow(Out& out, const char* const* values, const unsigned long* lengths, std::size_t columns) {
    for (std::size_t i = 0; i < columns; ++i) {
        const std::uint32_t length = values[i] ? static_cast<std::uint32_t>(lengths[i]) : kRawNull;
        out.append(reinterpret_cast<const char*>(&length), sizeof length);
        if (values[i]) out.append(values[i], lengths[i]);
    }
}

// Each row so laid out in [at, end), given to row(values, lengths).
template <class Row>
void forEachRawRow(const char* at, const char* end, std::size_t columns, Row&& row) {
    std::vector<const char*> values(columns);
    std::vector<unsigned long> lengths(columns);
    while (at < end) {
        for (std::size_t i = 0; i < columns; ++i) {
            std::uint32_t length;
            std::memcpy(&length, at, sizeof length);
            at += sizeof length;
            values[i] = length == kRawNull ? nullptr : at;
            lengths[i] = length == kRawNull ? 0 : length;
            if (length != kRawNull) at += length;
        }
        row(values.data(), lengths.data());
    }
}

}  // namespace exporter
