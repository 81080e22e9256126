#pragma once

#include "parquet/AppendBytes.h"
#include "parquet/Dictionary.h"
#include "parquet/EncodingChoice.h"
#include "parquet/Format.h"
#include "parquet/Options.h"
#include "parquet/Schema.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace parquet {

// The non-null values of one column's current page: as indices into the
// chunk's dictionary while the dictionary pays, otherwise as PLAIN bytes
// that the page's end turns into the chunk's other encoding (PLAIN, or
// with ValueEncodings::Auto a delta or split one; EncodingChoice.h). A
// chunk starts with the dictionary (where the column allows one); while
// its first page fills, and when it ends, the dictionary must make that
// page smaller than the other encoding would, or it is dropped for the
// chunk; once it has grown past its limit the rest of the chunk goes the
// other way.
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
    bool dictionaryPays();
    std::size_t otherBytes();
    std::size_t deltaBytes(bool lengths);
    void reconsider();
    void dropDictionary();
    void appendPlain(std::string_view value);
    format::Encoding appendValues(std::vector<std::uint8_t>& out);
    format::Encoding appendWeighed(std::vector<std::uint8_t>& out);

    EncodingChoice choice_;
    format::Encoding values_ = format::Encoding::Plain;   // the chunk's pages without the dictionary
    bool weighed_ = false;             // weighDelta has chosen values_ for the chunk
    std::size_t width_;                // bytes of a number; 0 for byte arrays and booleans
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
    ValueBytes plain_;
    std::size_t bits_ = 0;             // booleans packed into plain_
    std::vector<std::uint8_t> scratch_;
    std::vector<std::uint8_t> estimate_;
};

}  // namespace parquet
