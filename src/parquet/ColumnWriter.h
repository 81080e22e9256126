#pragma once

#include "parquet/ChunkPages.h"
#include "parquet/Metadata.h"
#include "parquet/Options.h"
#include "parquet/PagePipeline.h"
#include "parquet/Schema.h"
#include "parquet/Statistics.h"
#include "parquet/ValueEncoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace parquet {

// One column's chunk of the current row group: its values cut into data
// pages (definition levels, values, statistics), handed to the pipeline as
// each page fills, then written out with the row group. The caller has
// checked that each value fits the column.
class ColumnWriter {
public:
    // `keepMemory`: the page buffers stay from chunk to chunk, to be filled
    // again without new memory, or are given back after each chunk (for
    // tables so wide that they could outweigh a row group).
    ColumnWriter(const ColumnSpec& spec, const WriterOptions& options, PagePipeline& pipeline, bool keepMemory);

    const ColumnSpec& spec() const { return spec_; }

    void addNull();
    void addBool(bool value);
    void addInt32(std::int32_t value);
    void addInt64(std::int64_t value);
    void addFloat(float value);
    void addDouble(double value);
    void addBytes(const std::uint8_t* data, std::size_t size);

    // Ends the chunk: its last page, and the dictionary page if it used
    // one, go to the pipeline. Returns what the footer says of the chunk,
    // but for where its pages go and their sizes, which writing them adds.
    ColumnChunkMeta finishChunk();

    // The chunk's compressed pages, for the pipeline's task that writes
    // them once they are all in.
    ChunkPages& pages() { return pages_; }

private:
    void added() {
        if (spec_.optional) levels_.push_back(1);
        if (++pageValues_ >= pageRows_ || values_.pageFull()) flushPage();
    }
    void flushPage();

    ColumnSpec spec_;
    PagePipeline& pipeline_;
    std::size_t pageRows_;
    bool keepMemory_;
    bool unsigned_;
    ValueEncoder values_;
    Statistics page_;
    Statistics chunk_;
    std::vector<std::uint8_t> levels_;   // optional columns: 1 a value, 0 a null
    std::size_t pageValues_ = 0;
    std::int64_t chunkValues_ = 0;
    ChunkPages pages_;
};

}  // namespace parquet
