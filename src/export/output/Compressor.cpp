#include "export/output/Compressor.h"

#include "core/Failure.h"
#include "db/Errors.h"
#include "platform/ThreadWake.h"

#include <zlib.h>
#include <zstd.h>

#include <condition_variable>
#include <cerrno>
#include <deque>
#include <stop_token>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace exporter {
namespace {

constexpr std::size_t kQueued = 2;  // full buffers waiting for the compressor
constexpr std::size_t kOutChunk = 256 << 10;

// One compression algorithm: bytes in, compressed bytes out through `write`.
class Codec {
public:
    virtual ~Codec() = default;
    virtual void compress(const char* data, std::size_t size, bool last) = 0;
};

class GzipCodec : public Codec {
public:
    GzipCodec(int level, OutputFile& file) : file_(file), out_(kOutChunk) {
        // 15 bits of window, +16: a gzip header and trailer.
        if (deflateInit2(&z_, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw core::Failure(core::fileError(EIO), QStringLiteral("The gzip compressor could not be started."));
    }
    ~GzipCodec() override { deflateEnd(&z_); }

    void compress(const char* data, std::size_t size, bool last) override {
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z_.avail_in = static_cast<uInt>(size);
        const int flush = last ? Z_FINISH : Z_NO_FLUSH;
        for (;;) {
            z_.next_out = reinterpret_cast<Bytef*>(out_.data());
            z_.avail_out = static_cast<uInt>(out_.size());
            const int rc = deflate(&z_, flush);
            if (rc == Z_STREAM_ERROR)
                throw core::Failure(core::fileError(EIO), QStringLiteral("The gzip compressor failed."));
            const std::size_t have = out_.size() - z_.avail_out;
            if (have > 0) file_.writeThrough(out_.data(), have);
            if (last ? rc == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) break;
        }
    }

private:
    OutputFile& file_;
    std::vector<char> out_;
    z_stream z_{};
};

class ZstdCodec : public Codec {
public:
    ZstdCodec(int level, OutputFile& file) : file_(file), out_(ZSTD_CStreamOutSize()), z_(ZSTD_createCCtx()) {
        if (z_ == nullptr || ZSTD_isError(ZSTD_CCtx_setParameter(z_, ZSTD_c_compressionLevel, level)) ||
            ZSTD_isError(ZSTD_CCtx_setParameter(z_, ZSTD_c_checksumFlag, 1)))
            throw core::Failure(core::fileError(EIO), QStringLiteral("The zstd compressor could not be started."));
    }
    ~ZstdCodec() override { ZSTD_freeCCtx(z_); }

    void compress(const char* data, std::size_t size, bool last) override {
        ZSTD_inBuffer in{data, size, 0};
        const ZSTD_EndDirective mode = last ? ZSTD_e_end : ZSTD_e_continue;
        for (;;) {
            ZSTD_outBuffer out{out_.data(), out_.size(), 0};
            const std::size_t left = ZSTD_compressStream2(z_, &out, &in, mode);
            if (ZSTD_isError(left))
                throw core::Failure(core::fileError(EIO), QStringLiteral("The zstd compressor failed: ") +
                                                      QString::fromUtf8(ZSTD_getErrorName(left)));
            if (out.pos > 0) file_.writeThrough(out_.data(), out.pos);
            if (last ? left == 0 : in.pos == in.size) break;
        }
    }

private:
    OutputFile& file_;
    std::vector<char> out_;
    ZSTD_CCtx* z_;
};

class Compressor : public OutputFilter {
public:
    Compressor(std::unique_ptr<Codec> codec, std::stop_token stop) : codec_(std::move(codec)), stop_(std::move(stop)) {
        platform::ThreadWake::install();
        worker_ = std::thread([this] { work(); });
    }
    ~Compressor() override { abandon(); }

    void take(std::unique_ptr<char[]>& buffer, std::size_t size) override {
        std::unique_lock lock(mutex_);
        // A cancel wakes this wait as the compressor's progress does.
        changed_.wait(lock, stop_, [this] { return queue_.size() < kQueued || failure_ || stopping_; });
        if (stop_.stop_requested()) db::raiseCancelled();
        rethrow();
        queue_.push_back({std::move(buffer), size});
        if (spare_.empty()) {
            buffer.reset(new char[OutputFile::kBufferSize]);
        } else {
            buffer = std::move(spare_.back());
            spare_.pop_back();
        }
        changed_.notify_all();
    }

    void finish() override {
        {
            std::unique_lock lock(mutex_);
            ending_ = true;
            changed_.notify_all();
            if (!changed_.wait(lock, stop_, [this] { return done_; })) {
                lock.unlock();
                abandon();
                db::raiseCancelled();
            }
        }
        join();
        std::lock_guard lock(mutex_);
        rethrow();
    }

    void abandon() noexcept override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            changed_.notify_all();
        }
        // A write already waiting on a pipe that takes no more bytes ends
        // when woken; the file sees to it that no later write waits
        // (OutputFile::interruptWrites, before its filter is abandoned).
        if (worker_.joinable()) platform::ThreadWake::wake(worker_.native_handle());
        join();
    }

private:
    struct Full {
        std::unique_ptr<char[]> bytes;
        std::size_t size;
    };

    void join() {
        if (worker_.joinable()) worker_.join();
    }

    void rethrow() {
        if (failure_) std::rethrow_exception(failure_);
    }

    void work() {
        try {
            for (;;) {
                Full next;
                bool last = false;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [this] { return stopping_ || !queue_.empty() || ending_; });
                    if (stopping_) break;
                    if (queue_.empty()) {
                        last = true;
                    } else {
                        next = std::move(queue_.front());
                        queue_.pop_front();
                    }
                }
                if (last) {
                    codec_->compress(nullptr, 0, true);
                    break;
                }
                codec_->compress(next.bytes.get(), next.size, false);
                std::lock_guard lock(mutex_);
                spare_.push_back(std::move(next.bytes));
                changed_.notify_all();
            }
        } catch (const core::Failure&) {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
        } catch (...) {
            std::lock_guard lock(mutex_);
            failure_ = std::make_exception_ptr(
                core::Failure(core::fileError(EIO), QStringLiteral("The compressor ran out of memory.")));
        }
        std::lock_guard lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }

    std::unique_ptr<Codec> codec_;
    std::stop_token stop_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Full> queue_;
    std::vector<std::unique_ptr<char[]>> spare_;
    bool ending_ = false;
    bool stopping_ = false;
    bool done_ = false;
    std::exception_ptr failure_;
    std::thread worker_;
};

}  // namespace

std::unique_ptr<OutputFilter> makeCompressor(Compression compression, int level, OutputFile& file) {
    const LevelRange levels = compressionLevels(compression);
    if (level == 0) level = levels.standard;
    std::unique_ptr<Codec> codec;
    if (compression == Compression::Gzip)
        codec = std::make_unique<GzipCodec>(level, file);
    else
        codec = std::make_unique<ZstdCodec>(level, file);
    return std::make_unique<Compressor>(std::move(codec), file.stopToken());
}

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
