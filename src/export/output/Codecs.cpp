/*
 * Builds the codecs that compress a file's buffers: streaming ones over zlib and zstd, which carry
 * one stream across every compress() call and close it in end(), and whole-buffer ones over
 * libdeflate and zstd, which make each buffer a gzip member or zstd frame of its own. A level of 0
 * means the compressor's standard level. Every library failure is raised as a core::Failure with
 * EIO.
 */
#include "export/output/Codecs.h"

#include "core/Failure.h"

#include <libdeflate.h>
#include <zlib.h>
#include <zstd.h>

#include <cerrno>

namespace exporter {
namespace {

// The streaming loops grow their output by this much, 256 KiB, on each pass.
constexpr std::size_t kOutStep = 256 << 10;

// Every codec failure is reported as an I/O error of the output.
[[noreturn]] void codecFailed(const QString& what) { throw core::Failure(core::fileError(EIO), what); }

// zlib's deflate state for gzip: a header and trailer around the stream.
class GzipState {
public:
    // A level outside zlib's range makes deflateInit2 fail, which is raised here.
    explicit GzipState(int level) {
        // 15 bits of window, +16: a gzip header and trailer.
        if (deflateInit2(&z_, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            codecFailed(QStringLiteral("The gzip compressor could not be started."));
    }
    ~GzipState() { deflateEnd(&z_); }
    GzipState(const GzipState&) = delete;
    GzipState& operator=(const GzipState&) = delete;

    z_stream z_{};
};

// zstd's context at a level, each frame with its checksum.
class ZstdState {
public:
    // The level and checksum are set as context parameters, which both ZSTD_compressStream2 and
    // ZSTD_compress2 apply to every frame this context makes.
    explicit ZstdState(int level) : z_(ZSTD_createCCtx()) {
        if (z_ == nullptr || ZSTD_isError(ZSTD_CCtx_setParameter(z_, ZSTD_c_compressionLevel, level)) ||
            ZSTD_isError(ZSTD_CCtx_setParameter(z_, ZSTD_c_checksumFlag, 1)))
            codecFailed(QStringLiteral("The zstd compressor could not be started."));
    }
    ~ZstdState() { ZSTD_freeCCtx(z_); }
    ZstdState(const ZstdState&) = delete;
    ZstdState& operator=(const ZstdState&) = delete;

    ZSTD_CCtx* z_;
};

class GzipStream : public Codec, GzipState {
public:
    using GzipState::GzipState;

    void compress(const char* data, std::size_t size, std::vector<char>& out) override { run(data, size, false, out); }
    void end(std::vector<char>& out) override { run(nullptr, 0, true, out); }

private:
    // Hands deflate all of `data` and keeps growing `out` until deflate has nothing more to give;
    // `out` ends up holding only what this call produced.
    void run(const char* data, std::size_t size, bool last, std::vector<char>& out) {
        // zlib's next_in is not const, though deflate only reads through it.
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z_.avail_in = static_cast<uInt>(size);
        std::size_t used = 0;
        for (;;) {
            out.resize(used + kOutStep);
            z_.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            z_.avail_out = static_cast<uInt>(kOutStep);
            const int rc = deflate(&z_, last ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR) codecFailed(QStringLiteral("The gzip compressor failed."));
            used += kOutStep - z_.avail_out;
            // Without Z_FINISH the call is done once the input is used up and deflate left output
            // room free; a full output may hide more pending bytes, so it takes another pass. With
            // Z_FINISH it runs until the trailer is out (Z_STREAM_END).
            if (last ? rc == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) break;
        }
        // Drops the unused tail of the last step.
        out.resize(used);
    }
};

class ZstdStream : public Codec, ZstdState {
public:
    using ZstdState::ZstdState;

    void compress(const char* data, std::size_t size, std::vector<char>& out) override { run(data, size, false, out); }
    void end(std::vector<char>& out) override { run(nullptr, 0, true, out); }

private:
    // Same loop as the gzip stream: each pass adds ZSTD_CStreamOutSize() bytes of room for
    // ZSTD_compressStream2 to fill.
    void run(const char* data, std::size_t size, bool last, std::vector<char>& out) {
        ZSTD_inBuffer in{data, size, 0};
        std::size_t used = 0;
        for (;;) {
            out.resize(used + ZSTD_CStreamOutSize());
            ZSTD_outBuffer o{out.data() + used, ZSTD_CStreamOutSize(), 0};
            const std::size_t left = ZSTD_compressStream2(z_, &o, &in, last ? ZSTD_e_end : ZSTD_e_continue);
            if (ZSTD_isError(left))
                codecFailed(QStringLiteral("The zstd compressor failed: ") +
                            QString::fromUtf8(ZSTD_getErrorName(left)));
            used += o.pos;
            // With ZSTD_e_end the returned count is what is still to flush, and 0 means the frame
            // is closed; otherwise it is enough that all input was consumed.
            if (last ? left == 0 : in.pos == in.size) break;
        }
        out.resize(used);
    }
};

// A whole buffer at once, which is what libdeflate is made for: at the
// same level it deflates several times faster than zlib's stream, to about
// the same size.
class GzipMember : public Codec {
public:
    explicit GzipMember(int level) : z_(libdeflate_alloc_compressor(level)) {
        if (z_ == nullptr) codecFailed(QStringLiteral("The gzip compressor could not be started."));
    }
    ~GzipMember() override { libdeflate_free_compressor(z_); }
    GzipMember(const GzipMember&) = delete;
    GzipMember& operator=(const GzipMember&) = delete;

    // The bound is the largest member the buffer can become, so the one call always has room; a
    // result of 0 means it did not fit.
    void compress(const char* data, std::size_t size, std::vector<char>& out) override {
        out.resize(libdeflate_gzip_compress_bound(z_, size));
        const std::size_t n = libdeflate_gzip_compress(z_, data, size, out.data(), out.size());
        if (n == 0) codecFailed(QStringLiteral("The gzip compressor failed."));
        out.resize(n);
    }

private:
    libdeflate_compressor* z_;
};

class ZstdFrame : public Codec, ZstdState {
public:
    using ZstdState::ZstdState;

    void compress(const char* data, std::size_t size, std::vector<char>& out) override {
        // ZSTD_compressBound leaves room for the worst case, so the frame is made in one call.
        out.resize(ZSTD_compressBound(size));
        const std::size_t n = ZSTD_compress2(z_, out.data(), out.size(), data, size);
        if (ZSTD_isError(n)) codecFailed(QStringLiteral("The zstd compressor failed."));
        out.resize(n);
    }
};

// A level of 0 asks for the compressor's standard: gzip 0 becomes 6.
int levelOr(Compression compression, int level) {
    return level != 0 ? level : compressionLevels(compression).standard;
}

}  // namespace

std::unique_ptr<Codec> streamCodec(Compression compression, int level) {
    level = levelOr(compression, level);
    if (compression == Compression::Gzip) return std::make_unique<GzipStream>(level);
    return std::make_unique<ZstdStream>(level);
}

std::unique_ptr<Codec> memberCodec(Compression compression, int level) {
    level = levelOr(compression, level);
    if (compression == Compression::Gzip) return std::make_unique<GzipMember>(level);
    return std::make_unique<ZstdFrame>(level);
}

// Gzip takes 1 to 9 (default 6); zstd takes 1 to its library's maximum, with the library's
// default. None has no levels and gives all zeros.
LevelRange compressionLevels(Compression compression) {
    switch (compression) {
        case Compression::Gzip:
            return {1, 9, 6};
        case Compression::Zstd:
            return {1, ZSTD_maxCLevel(), ZSTD_CLEVEL_DEFAULT};
        case Compression::None:
            break;
    }
    return {0, 0, 0};
}

}  // namespace exporter
