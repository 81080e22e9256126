/*
 * Holds a column chunk's pages as header-plus-body blocks in two pools, one for the dictionary
 * page and one for data pages, and writes them out with the dictionary pool first. add serializes
 * each header into a fresh block, adds both sizes to the chunk totals and tallies pages by type
 * and encoding. writeTo records offsets, sizes and the encoding list in the chunk's metadata, then
 * resets the counters. The blocks keep their memory for the next row group.
 */
#include "parquet/ChunkPages.h"

#include <algorithm>

namespace parquet {

std::vector<std::uint8_t>& ChunkPages::Blocks::next() {
    // A block left from an earlier row group is reused before a new one is added; clear below
    // keeps its capacity.
    if (used == blocks.size()) blocks.emplace_back();
    std::vector<std::uint8_t>& block = blocks[used++];
    block.clear();
    return block;
}

void ChunkPages::Blocks::writeTo(Output& out) {
    for (std::size_t i = 0; i < used; ++i) out.write(blocks[i].data(), blocks[i].size());
    // Resetting only the count leaves every block allocated, to be refilled by next.
    used = 0;
}

void ChunkPages::add(const PageHeader& header, const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t>& block = (header.type == format::PageType::Dictionary ? dictionary_ : data_).next();
    appendPageHeader(header, block);
    // The header's length is read off the block before the body is appended, since both totals
    // include it.
    const auto headerBytes = static_cast<std::int64_t>(block.size());
    block.insert(block.end(), data, data + size);
    uncompressed_ += headerBytes + header.uncompressedSize;
    compressed_ += headerBytes + static_cast<std::int64_t>(size);
    auto same = [&](const PageCount& c) { return c.type == header.type && c.encoding == header.encoding; };
    if (auto it = std::find_if(counts_.begin(), counts_.end(), same); it != counts_.end())
        ++it->count;
    else
        counts_.push_back({header.type, header.encoding, 1});
}

void ChunkPages::writeTo(Output& out, ColumnChunkMeta& meta) {
    // -1 marks a chunk with no dictionary page.
    meta.dictionaryPageOffset = dictionary_.used == 0 ? -1 : out.offset();
    dictionary_.writeTo(out);
    meta.dataPageOffset = out.offset();
    data_.writeTo(out);
    meta.uncompressedSize = uncompressed_;
    meta.compressedSize = compressed_;
    // Dictionary values are PLAIN, and every data page says its levels are
    // RLE, whether or not it has any.
    std::vector<format::Encoding> encodings{format::Encoding::Rle};
    for (const PageCount& c : counts_) {
        // A dictionary page's values are counted as PLAIN, whatever its own header says.
        const format::Encoding e = c.type == format::PageType::Dictionary ? format::Encoding::Plain : c.encoding;
        if (std::find(encodings.begin(), encodings.end(), e) == encodings.end()) encodings.push_back(e);
    }
    // Sorting by the enum's numbers gives the same list whatever order the pages arrived in.
    std::sort(encodings.begin(), encodings.end());
    meta.encodings = std::move(encodings);
    meta.pageCounts = std::move(counts_);
    counts_.clear();
    uncompressed_ = compressed_ = 0;
}

}  // namespace parquet
