#pragma once

#include "export/output/ChunkBuffer.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace exporter {

// Rows of one chunk formatted on a reading thread, apart from the file
// they go into: their bytes one after another and where each row's end,
// and what the file's sink needs of each row besides (an SQL statement's
// room for it). The file's sink puts them in (Sink::formatted).
struct FormattedRows {
    explicit FormattedRows(std::size_t capacity) : bytes(capacity) {}

    ChunkBuffer bytes;
    std::vector<std::size_t> ends;
    std::vector<std::size_t> bounds;

    std::size_t count() const { return ends.size(); }
    void clear() {
        bytes.clear();
        ends.clear();
        bounds.clear();
    }
    std::size_t begin(std::size_t row) const { return row == 0 ? 0 : ends[row - 1]; }
    // The bytes of rows [first, last).
    std::string_view span(std::size_t first, std::size_t last) const {
        return bytes.bytes().substr(begin(first), begin(last) - begin(first));
    }
};

}  // namespace exporter
