#pragma once

#include "parquet/Dictionary.h"
#include "parquet/Format.h"
#include "parquet/Options.h"
#include "parquet/Schema.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace parquet {

// The non-null values of one column's current page, encoded as they come:
// as indices into the chunk's dictionary while the dictionary pays, PLAIN
// otherwise. A chunk starts with the dictionary (where the column allows
// one); while its first page fills, and when it ends, the dictionary must
// make that page smaller than PLAIN would, or it is dropped for the chunk;
// once it has grown past its limit the rest of the chunk goes PLAIN.
class ValueEncoder {
public:
    ValueEncoder(const ColumnSpec& spec, const WriterOptions& options);

    void addBool(bool value);
    void addFixed(const void* data, std::size_t size);   // a number's bytes, or a fixed-length array
    void addByteArray(const std::uint8_t* data, std::size_t size);

    // The page has about a page's bytes, or the dictionary has just filled.
    bool pageFull() const;

    // Appends the page's values to `out` and says how they are encoded; the
    // page is empty again.
    format::Encoding finishPage(std::vector<std::uint8_t>& out);

    // Whether any page of the chunk refers to the dictionary, which then
    // must be written (PLAIN) before them.
    bool dictionaryUsed() const { return dictionaryPages_ > 0; }
    std::size_t dictionarySize() const { return dictionary_.size(); }
    void appendDictionaryPage(std::vector<std::uint8_t>& out) const { dictionary_.appendPage(out); }

    // Forgets the chunk's dictionary and tries one again; keeps the memory.
    void startChunk();
    // Gives back what the buffers of the last chunk took.
    void releaseMemory();

private:
    bool dictionaryPays() const;
    void reconsider();
    void dropDictionary();
    void appendPlain(std::string_view value);

    bool dictionaryAllowed_;
    bool lengthPrefixed_;
    std::size_t pageBytes_;
    std::size_t dictionaryLimit_;
    bool useDictionary_ = false;
    bool firstPage_ = true;
    std::size_t reconsiderAt_ = 0;     // values of the first page at which the dictionary is weighed
    std::size_t dictionaryPages_ = 0;
    Dictionary dictionary_;
    std::vector<std::uint32_t> indices_;
    std::size_t plainBytes_ = 0;       // what the indexed values would take PLAIN
    std::vector<std::uint8_t> plain_;
    std::size_t bits_ = 0;             // booleans packed into plain_
};

}  // namespace parquet
