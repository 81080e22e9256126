#include "parquet/ChunkPages.h"

#include <algorithm>

namespace parquet {

void ChunkPages::add(const PageHeader& header, const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t>& out = header.type == format::PageType::Dictionary ? dictionary_ : data_;
    const std::size_t before = out.size();
    appendPageHeader(header, out);
    const auto headerBytes = static_cast<std::int64_t>(out.size() - before);
    out.insert(out.end(), data, data + size);
    uncompressed_ += headerBytes + header.uncompressedSize;
    compressed_ += headerBytes + static_cast<std::int64_t>(size);
    auto same = [&](const PageCount& c) { return c.type == header.type && c.encoding == header.encoding; };
    if (auto it = std::find_if(counts_.begin(), counts_.end(), same); it != counts_.end())
        ++it->count;
    else
        counts_.push_back({header.type, header.encoding, 1});
}

void ChunkPages::writeTo(Output& out, ColumnChunkMeta& meta) {
    meta.dictionaryPageOffset = dictionary_.empty() ? -1 : out.offset();
    out.write(dictionary_.data(), dictionary_.size());
    meta.dataPageOffset = out.offset();
    out.write(data_.data(), data_.size());
    meta.uncompressedSize = uncompressed_;
    meta.compressedSize = compressed_;
    // Dictionary values are PLAIN, and every data page says its levels are
    // RLE, whether or not it has any.
    std::vector<format::Encoding> encodings{format::Encoding::Rle};
    for (const PageCount& c : counts_) {
        const format::Encoding e = c.type == format::PageType::Dictionary ? format::Encoding::Plain : c.encoding;
        if (std::find(encodings.begin(), encodings.end(), e) == encodings.end()) encodings.push_back(e);
    }
    std::sort(encodings.begin(), encodings.end());
    meta.encodings = std::move(encodings);
    meta.pageCounts = std::move(counts_);
    counts_.clear();
    dictionary_.clear();
    data_.clear();
    uncompressed_ = compressed_ = 0;
}

}  // namespace parquet
