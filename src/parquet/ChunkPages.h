#pragma once

#include "parquet/Metadata.h"
#include "parquet/Output.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace parquet {

// One column chunk's compressed pages, each after its header, held until
// the row group is written. The dictionary page, which comes last from
// the encoder, is kept apart so that it can go first in the file.
class ChunkPages {
public:
    // `header` carries the compressed size of `size` bytes at `data`.
    void add(const PageHeader& header, const std::uint8_t* data, std::size_t size);

    // Writes the pages and fills in where they went, their sizes and their
    // encodings; then the chunk is empty again.
    void writeTo(Output& out, ColumnChunkMeta& meta);

    std::size_t bytesHeld() const { return dictionary_.size() + data_.size(); }

private:
    std::vector<std::uint8_t> dictionary_;
    std::vector<std::uint8_t> data_;
    std::int64_t uncompressed_ = 0;
    std::int64_t compressed_ = 0;
    std::vector<PageCount> counts_;
};

}  // namespace parquet
