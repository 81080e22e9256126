#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The page headers of a column chunk, read from the file's bytes with
// Thrift's compact protocol: what no reader shows, such as each data
// page's own statistics.
namespace parquettest {

struct PageHeaderSeen {
    int type = -1;   // 0 a data page, 2 the dictionary page
    std::int32_t uncompressedSize = 0;
    std::int32_t compressedSize = 0;
    std::int32_t headerSize = 0;
    std::int32_t numValues = 0;
    int encoding = -1;
    std::optional<std::int64_t> nullCount;
    std::optional<std::string> min;
    std::optional<std::string> max;
};

// The headers of the pages from `offset` on, for `size` bytes of pages.
std::vector<PageHeaderSeen> pageHeaders(const std::string& file, std::int64_t offset, std::int64_t size);

// One column's pages, from the file's own bytes: the chunk of a file of
// one column and one row group runs from after "PAR1" to the footer.
std::vector<PageHeaderSeen> pagesOfOnlyChunk(const std::string& file);

}  // namespace parquettest
