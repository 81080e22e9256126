#pragma once

#include "parquet/Format.h"
#include "parquet/Options.h"
#include "parquet/Schema.h"

#include <cstdint>
#include <string>
#include <vector>

namespace parquet {

// Counts and bounds of a page or a column chunk as the file stores them:
// min and max PLAIN-encoded, in the column's own order.
struct EncodedStatistics {
    std::int64_t nullCount = 0;
    bool hasNanCount = false;
    std::int64_t nanCount = 0;
    bool hasMin = false;
    bool hasMax = false;
    std::string min;
    std::string max;
    bool minExact = true;
    bool maxExact = true;
    bool signedOrder = false;   // old readers' min/max fields, always signed, say the same
};

struct PageHeader {
    format::PageType type = format::PageType::Data;
    std::int32_t uncompressedSize = 0;
    std::int32_t compressedSize = 0;
    std::int32_t numValues = 0;
    format::Encoding encoding = format::Encoding::Plain;
    EncodedStatistics statistics;   // data pages only
};

struct PageCount {
    format::PageType type;
    format::Encoding encoding;
    std::int32_t count;
};

struct ColumnChunkMeta {
    std::int64_t numValues = 0;
    std::int64_t uncompressedSize = 0;   // pages with their headers
    std::int64_t compressedSize = 0;
    std::int64_t dataPageOffset = 0;
    std::int64_t dictionaryPageOffset = -1;   // -1: the chunk has no dictionary
    std::vector<format::Encoding> encodings;
    std::vector<PageCount> pageCounts;
    EncodedStatistics statistics;
};

struct RowGroupMeta {
    std::vector<ColumnChunkMeta> columns;
    std::int64_t numRows = 0;
    std::int64_t fileOffset = 0;
};

struct FileMeta {
    const std::vector<ColumnSpec>& columns;
    Compression compression;
    const std::vector<RowGroupMeta>& rowGroups;
    std::int64_t numRows;
    const std::string& createdBy;
    const std::vector<KeyValue>& keyValues;
};

format::Codec codecOf(Compression compression);

// The header, compact-protocol encoded, appended to `out`.
void appendPageHeader(const PageHeader& header, std::vector<std::uint8_t>& out);

// The footer's FileMetaData, compact-protocol encoded.
std::string serializeFooter(const FileMeta& file);

}  // namespace parquet
