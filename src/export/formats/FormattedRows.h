#pragma once

#include "export/output/ChunkBuffer.h"

#include <cstddef>
#include <string>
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
    // Each row's key value (formats/RowKeys.h) and where it ends, when the
    // file keeps the last key of each part; empty otherwise.
    std::string keys;
    std::vector<std::size_t> keyEnds;

    std::size_t count() const { return ends.size(); }
    void clear() {
        bytes.clear();
        ends.clear();
        bounds.clear();
        keys.clear();
        keyEnds.clear();
    }
    // The kept key of `row`.
    std::string_view key(std::size_t row) const {
        const std::size_t from = row == 0 ? 0 : keyEnds[row - 1];
        return std::string_view(keys).substr(from, keyEnds[row] - from);
    }
    std::size_t begin(std::size_t row) const { return row == 0 ? 0 : ends[row - 1]; }
    // The bytes of rows [first, last).
    std::string_view span(std::size_t first, std::size_t last) const {
        return bytes.bytes().substr(begin(first), begin(last) - begin(first));
    }
};

}  // namespace exporter
