/*
 * Puts three codecs behind one compress call that replaces out with a page's compressed bytes, or
 * with a plain copy when uncompressed. The constructor checks the level, turning 0 into the
 * codec's default, and creates the zstd context or zlib stream once. Each page reuses it, and the
 * destructor frees whichever was made. Each codec path first sizes out to the library's worst-case
 * bound, then trims it to the bytes actually written.
 */
#include "parquet/Compressor.h"

#include "parquet/Error.h"

#include <snappy.h>
#include <zlib.h>
#include <zstd.h>

#include <climits>
#include <cstring>
#include <string>

namespace parquet {
namespace {

constexpr int kZstdDefault = 3;
constexpr int kGzipDefault = 6;

}  // namespace

Compressor::Compressor(Compression codec, int level) : codec_(codec), level_(level) {
    if (codec_ == Compression::Zstd) {
        // Level 0 means the default, so zstd asked for level 0 compresses at 3.
        if (level_ == 0) level_ = kZstdDefault;
        if (level_ < ZSTD_minCLevel() || level_ > ZSTD_maxCLevel())
            throw Error("zstd has no compression level " + std::to_string(level_));
        zstd_ = ZSTD_createCCtx();
        if (zstd_ == nullptr) throw Error("The zstd compressor could not be started");
    } else if (codec_ == Compression::Gzip) {
        if (level_ == 0) level_ = kGzipDefault;
        // gzip accepts only 1 through 9; a level of 0 has already become 6.
        if (level_ < 1 || level_ > 9) throw Error("gzip has no compression level " + std::to_string(level_));
        zlib_ = std::make_unique<z_stream>();
        // 15 bits of window, +16: a gzip header and trailer around each page.
        if (deflateInit2(zlib_.get(), level_, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            zlib_.reset();
            throw Error("The gzip compressor could not be started");
        }
    }
}

Compressor::~Compressor() {
    if (zstd_ != nullptr) ZSTD_freeCCtx(zstd_);
    if (zlib_) deflateEnd(zlib_.get());
}

void Compressor::compress(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
    switch (codec_) {
    case Compression::Uncompressed: out.assign(data, data + size); return;
    case Compression::Zstd: zstd(data, size, out); return;
    case Compression::Gzip: gzip(data, size, out); return;
    case Compression::Snappy: snappy(data, size, out); return;
    }
}

void Compressor::zstd(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
    out.resize(ZSTD_compressBound(size));
    const std::size_t n = ZSTD_compressCCtx(zstd_, out.data(), out.size(), data, size, level_);
    if (ZSTD_isError(n)) throw Error(std::string("zstd failed: ") + ZSTD_getErrorName(n));
    out.resize(n);
}

void Compressor::gzip(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
    // avail_in is a uInt, so a page longer than UINT_MAX could not be passed in one call.
    if (size > UINT_MAX) throw Error("A page is too large for gzip");
    // Resetting lets the one stream write a complete gzip member, header and trailer, for each
    // page.
    if (deflateReset(zlib_.get()) != Z_OK) throw Error("The gzip compressor failed");
    out.resize(deflateBound(zlib_.get(), static_cast<uLong>(size)));
    zlib_->next_in = const_cast<Bytef*>(data);
    zlib_->avail_in = static_cast<uInt>(size);
    zlib_->next_out = out.data();
    zlib_->avail_out = static_cast<uInt>(out.size());
    // With out sized by deflateBound, a single Z_FINISH call must finish the stream; anything
    // short of Z_STREAM_END is treated as failure.
    if (deflate(zlib_.get(), Z_FINISH) != Z_STREAM_END) throw Error("The gzip compressor failed");
    // avail_out is the room deflate left unused, so the difference is the compressed length.
    out.resize(out.size() - zlib_->avail_out);
}

void Compressor::snappy(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
    // Snappy cannot fail, so there is no error check, only the trim to the length it reports.
    out.resize(snappy::MaxCompressedLength(size));
    std::size_t n = 0;
    snappy::RawCompress(reinterpret_cast<const char*>(data), size, reinterpret_cast<char*>(out.data()), &n);
    out.resize(n);
}

}  // namespace parquet
