#pragma once

#include "parquet/AppendBytes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace parquet {

// The distinct values of one column chunk, each with its index in the
// dictionary page. Values are bytes: the little-endian bytes of a number,
// or a byte array's contents. They live one after another in one arena;
// an open-addressing table of entry numbers finds them, so adding a value
// allocates nothing once the buffers have grown.
class Dictionary {
public:
    // `lengthPrefixed`: the page stores each value after its 4-byte length,
    // as a variable-length byte array is stored.
    explicit Dictionary(bool lengthPrefixed);

    // The index of the value, added if it is new.
    std::uint32_t indexOf(const std::uint8_t* data, std::size_t size);

    std::size_t size() const { return entries_.size(); }
    // What the dictionary page's values take, before compression.
    std::size_t pageBytes() const { return arena_.size() + (lengthPrefixed_ ? 4 * entries_.size() : 0); }
    std::string_view value(std::uint32_t index) const;

    // The dictionary page's values, PLAIN-encoded.
    void appendPage(std::vector<std::uint8_t>& out) const;
    void clear();     // keeps the memory, to be filled again
    void release();   // gives the memory back

private:
    struct Entry {
        std::uint64_t hash;
        std::uint32_t offset;
        std::uint32_t size;
    };

    void grow();

    bool lengthPrefixed_;
    ValueBytes arena_;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> slots_;   // entry number + 1; 0 is empty
    std::size_t mask_ = 0;
};

}  // namespace parquet
