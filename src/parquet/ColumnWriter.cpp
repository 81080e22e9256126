/*
 * Each add method feeds the value to the page statistics and the value encoder, then records a
 * definition level and counts the value. A page is flushed once it holds pageRows_ values or the
 * encoder reports it full. flushPage builds the page body in the pipeline's buffer, folds the page
 * statistics into the chunk's and submits the page. finishChunk flushes the last page, submits the
 * dictionary page after it, and resets the per-chunk state for the next row group.
 */
#include "parquet/ColumnWriter.h"

#include "parquet/Hybrid.h"
#include "parquet/WriteError.h"

#include <limits>

namespace parquet {
namespace {

// Longer byte-array bounds are cut to this many bytes: readers compare
// them for every row group, and a bound need not be a value.
constexpr std::size_t kMaxBoundBytes = 64;

}  // namespace

ColumnWriter::ColumnWriter(const ColumnSpec& spec, const WriterOptions& options, PagePipeline& pipeline,
                           bool keepMemory)
    : spec_(spec),
      pipeline_(pipeline),
      pageRows_(options.pageRows),
      keepMemory_(keepMemory),
      unsigned_(sortOrderOf(spec) == SortOrder::Unsigned),
      values_(spec, options),
      page_(spec, kMaxBoundBytes),
      chunk_(spec, kMaxBoundBytes) {}

void ColumnWriter::addNull() {
    page_.addNull();
    levels_.push_back(0);
    // A null counts toward pageRows_ but is never checked against pageFull, which only values
    // fill.
    if (++pageValues_ >= pageRows_) flushPage();
}

void ColumnWriter::addBool(bool value) {
    page_.addUnsigned(value ? 1 : 0);
    values_.addBool(value);
    added();
}

void ColumnWriter::addInt32(std::int32_t value) {
    // Under unsigned sort order the bounds compare the raw bits, so -1 (0xFFFFFFFF) ranks above
    // every positive value.
    if (unsigned_)
        page_.addUnsigned(static_cast<std::uint32_t>(value));
    else
        page_.addSigned(value);
    values_.addFixed(&value, sizeof value);
    added();
}

void ColumnWriter::addInt64(std::int64_t value) {
    if (unsigned_)
        page_.addUnsigned(static_cast<std::uint64_t>(value));
    else
        page_.addSigned(value);
    values_.addFixed(&value, sizeof value);
    added();
}

void ColumnWriter::addFloat(float value) {
    page_.addFloat(value);
    values_.addFixed(&value, sizeof value);
    added();
}

void ColumnWriter::addDouble(double value) {
    page_.addFloat(value);
    values_.addFixed(&value, sizeof value);
    added();
}

void ColumnWriter::addBytes(const std::uint8_t* data, std::size_t size) {
    page_.addBytes(data, size);
    if (spec_.type == PhysicalType::FixedLenByteArray)
        values_.addFixed(data, size);
    else
        values_.addByteArray(data, size);
    added();
}

void ColumnWriter::flushPage() {
    // Nothing is submitted for an empty page, so finishChunk may call this after a flush that just
    // emptied it.
    if (pageValues_ == 0) return;
    std::vector<std::uint8_t>& body = pipeline_.body();
    // Levels come first in the body and only for optional columns; a required column's page has no
    // level section.
    if (spec_.optional) appendLevels(levels_, body);
    PageHeader header;
    header.type = format::PageType::Data;
    header.numValues = static_cast<std::int32_t>(pageValues_);
    header.encoding = values_.finishPage(body);
    // The page header stores its size as int32, so a larger body could not be described.
    if (body.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw WriteError("Column \"" + spec_.name + "\": a page grew past 2 GiB");
    header.uncompressedSize = static_cast<std::int32_t>(body.size());
    header.statistics = page_.encode();
    // The page is merged into the chunk before it is reset, so the chunk's bounds cover every
    // page.
    chunk_.merge(page_);
    page_.reset();
    chunkValues_ += static_cast<std::int64_t>(pageValues_);
    pageValues_ = 0;
    levels_.clear();
    // The pipeline is given this column's ChunkPages along with the header, so the finished page
    // lands with this chunk.
    pipeline_.submit(header, pages_);
}

ColumnChunkMeta ColumnWriter::finishChunk() {
    flushPage();
    // The dictionary page is submitted after the last data page; ChunkPages moves it to the front
    // when the chunk is written.
    if (values_.dictionaryUsed()) {
        std::vector<std::uint8_t>& body = pipeline_.body();
        values_.appendDictionaryPage(body);
        PageHeader header;
        header.type = format::PageType::Dictionary;
        header.numValues = static_cast<std::int32_t>(values_.dictionarySize());
        header.encoding = format::Encoding::Plain;
        header.uncompressedSize = static_cast<std::int32_t>(body.size());
        pipeline_.submit(header, pages_);
    }
    values_.startChunk();
    // Without keepMemory the dictionary and level buffers are handed back here, so a wide table
    // holds them only while its chunk is open.
    if (!keepMemory_) {
        values_.releaseMemory();
        levels_.shrink_to_fit();
    }
    ColumnChunkMeta meta;
    meta.numValues = chunkValues_;
    // The chunk's statistics are encoded before reset clears them for the next row group.
    meta.statistics = chunk_.encode();
    chunk_.reset();
    chunkValues_ = 0;
    return meta;
}

}  // namespace parquet
