#include "export/formats/RawRowSink.h"

#include <cstdint>
#include <vector>

namespace exporter {
namespace {

constexpr std::uint32_t kNull = 0xFFFFFFFF;

}  // namespace

void RawRowSink::row(const char* const* values, const unsigned long* lengths) {
    for (std::size_t i = 0; i < columns_; ++i) {
        const std::uint32_t length = values[i] ? static_cast<std::uint32_t>(lengths[i]) : kNull;
        out_.append(reinterpret_cast<const char*>(&length), sizeof length);
        if (values[i]) out_.append(values[i], lengths[i]);
    }
}

void replayRawRows(const FormattedRows& rows, std::size_t first, std::size_t last, std::size_t columns, Sink& sink) {
    std::vector<const char*> values(columns);
    std::vector<unsigned long> lengths(columns);
    const char* at = rows.bytes.bytes().data() + rows.begin(first);
    for (std::size_t r = first; r < last; ++r) {
        for (std::size_t i = 0; i < columns; ++i) {
            std::uint32_t length;
            std::memcpy(&length, at, sizeof length);
            at += sizeof length;
            values[i] = length == kNull ? nullptr : at;
            lengths[i] = length == kNull ? 0 : length;
            if (length != kNull) at += length;
        }
        sink.row(values.data(), lengths.data());
    }
}

}  // namespace exporter
