#pragma once

#include "parquet/Metadata.h"
#include "parquet/Output.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace parquet {

// One column chunk's compressed pages, each after its header, held until
// the row group is written. The dictionary page, which comes last from
// the encoder, is kept apart so that it can go first in the file. Each
// page is a block of its own: one buffer for the chunk would grow by
// doubling, and a row group of wide rows would hold up to twice its size.
// The blocks stay from one row group to the next, to be filled again
// without new memory.
class ChunkPages {
public:
    // `header` carries the compressed size of `size` bytes at `data`.
    void add(const PageHeader& header, const std::uint8_t* data, std::size_t size);

    // Writes the pages and fills in where they went, their sizes and their
    // encodings; then the chunk is empty again.
    void writeTo(Output& out, ColumnChunkMeta& meta);

private:
    struct Blocks {
        std::vector<std::vector<std::uint8_t>> blocks;
        std::size_t used = 0;

        std::vector<std::uint8_t>& next();
        void writeTo(Output& out);
    };

    Blocks dictionary_;
    Blocks data_;
    std::int64_t uncompressed_ = 0;
    std::int64_t compressed_ = 0;
    std::vector<PageCount> counts_;
};

}  // namespace parquet
