#pragma once

#include "parquet/Options.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct ZSTD_CCtx_s;
struct z_stream_s;

namespace parquet {

// Compresses one page at a time with the file's codec, keeping the codec's
// state between pages so a page allocates nothing once the buffers have
// grown. Gzip pages are whole gzip members, snappy pages raw snappy
// blocks, zstd pages zstd frames, as readers expect.
class PageCodec {
public:
    PageCodec(Compression codec, int level);
    ~PageCodec();
    PageCodec(const PageCodec&) = delete;
    PageCodec& operator=(const PageCodec&) = delete;

    // Replaces `out` with the compressed bytes; throws WriteError on failure.
    void compress(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);

private:
    void zstd(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);
    void gzip(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);
    void snappy(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);

    Compression codec_;
    int level_;
    ZSTD_CCtx_s* zstd_ = nullptr;
    std::unique_ptr<z_stream_s> zlib_;
};

}  // namespace parquet
