/*
 * Compresses page bodies with the codec chosen in the writer's options. The constructor turns
 * level 0 into the codec's default, rejects levels the codec lacks, and sets up the compressor
 * state. Zstd borrows a context kept per thread, gzip owns a deflate stream that the destructor
 * ends, and snappy and uncompressed need no state. compress then dispatches each page. Each codec
 * sizes `out` to its worst case, compresses in one call and shrinks `out` to the bytes written.
 */
#include "parquet/PageCodec.h"

#include <memory>

#include "parquet/WriteError.h"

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

// One compressor a thread, for every writer whose pages it compresses:
// each call starts afresh, and many files written at once (a dataset's
// parts) would each keep a compressor's tables otherwise.
ZSTD_CCtx* threadContext() {
    // The context is created on a thread's first call and freed by ZSTD_freeCCtx when that thread
    // exits. If creation fails, the null is kept and returned on every later call on that thread.
    thread_local const std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), &ZSTD_freeCCtx);
    return context.get();
}

}  // namespace

// For snappy and uncompressed the level is stored but never checked or used. For zstd, 0 always
// means the default of 3, so zstd's own level 0 cannot be asked for.
PageCodec::PageCodec(Compression codec, int level) : codec_(codec), level_(level) {
    if (codec_ == Compression::Zstd) {
        if (level_ == 0) level_ = kZstdDefault;
        if (level_ < ZSTD_minCLevel() || level_ > ZSTD_maxCLevel())
            throw WriteError("zstd has no compression level " + std::to_string(level_));
        zstd_ = threadContext();
        if (zstd_ == nullptr) throw WriteError("The zstd compressor could not be started");
    } else if (codec_ == Compression::Gzip) {
        if (level_ == 0) level_ = kGzipDefault;
        if (level_ < 1 || level_ > 9) throw WriteError("gzip has no compression level " + std::to_string(level_));
        zlib_ = std::make_unique<z_stream>();
        // 15 bits of window, +16: a gzip header and trailer around each page.
        if (deflateInit2(zlib_.get(), level_, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            zlib_.reset();
            throw WriteError("The gzip compressor could not be started");
        }
    }
}

PageCodec::~PageCodec() {
    if (zlib_) deflateEnd(zlib_.get());
}

void PageCodec::compress(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
    switch (codec_) {
    // Uncompressed pages are copied as they are, so the caller gets its result in `out` for every
    // codec.
    case Compression::Uncompressed: out.assign(data, data + size); return;
    case Compression::Zstd: zstd(data, size, out); return;
    case Compression::Gzip: gzip(data, size, out); return;
    case Compression::Snappy: snappy(data, size, out); return;
    }
}

void PageCodec::zstd(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
    // ZSTD_compressBound is the largest size the compressed frame can take, so a single call
    // always has room; `out` is then cut to the n bytes written.
    out.resize(ZSTD_compressBound(size));
    const std::size_t n = ZSTD_compressCCtx(zstd_, out.data(), out.size(), data, size, level_);
    if (ZSTD_isError(n)) throw WriteError(std::string("zstd failed: ") + ZSTD_getErrorName(n));
    out.resize(n);
}

void PageCodec::gzip(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
    // zlib counts input in uInt, so a larger page cannot be handed over in one call.
    if (size > UINT_MAX) throw WriteError("A page is too large for gzip");
    // Resetting reuses the stream's allocated state, and each page becomes a new gzip member with
    // its own header and trailer.
    if (deflateReset(zlib_.get()) != Z_OK) throw WriteError("The gzip compressor failed");
    out.resize(deflateBound(zlib_.get(), static_cast<uLong>(size)));
    zlib_->next_in = const_cast<Bytef*>(data);
    zlib_->avail_in = static_cast<uInt>(size);
    zlib_->next_out = out.data();
    zlib_->avail_out = static_cast<uInt>(out.size());
    // With deflateBound bytes of output, Z_FINISH must end the stream in one call; any other
    // result is treated as failure.
    if (deflate(zlib_.get(), Z_FINISH) != Z_STREAM_END) throw WriteError("The gzip compressor failed");
    // avail_out is the unused part of `out`, so what remains is exactly the gzip member.
    out.resize(out.size() - zlib_->avail_out);
}

void PageCodec::snappy(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
    // MaxCompressedLength bounds the output; RawCompress reports in n how much it wrote.
    out.resize(snappy::MaxCompressedLength(size));
    std::size_t n = 0;
    snappy::RawCompress(reinterpret_cast<const char*>(data), size, reinterpret_cast<char*>(out.data()), &n);
    out.resize(n);
}

}  // namespace parquet
