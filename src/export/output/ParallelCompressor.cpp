/*
 * Compresses an OutputFile's full buffers on a pool of worker threads and writes the results to
 * the file in the order the buffers were taken. take() numbers each buffer and queues it, blocking
 * while too many are in flight. Each worker compresses jobs on its own with its own Packer and
 * files the result by number; whichever worker holds the next number writes it, along with any
 * ready ones after it. One mutex and one condition variable guard the queue, the ready map, the
 * recycled buffers, the counters and the first failure, which the next take() or finish()
 * rethrows. finish() waits until every taken buffer is written, then abandon() stops and joins the
 * workers.
 */
#include "export/output/ParallelCompressor.h"

#include "core/Failure.h"
#include "db/Errors.h"
#include "export/output/Compressor.h"
#include "platform/ThreadWake.h"

#include <zlib.h>
#include <zstd.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace exporter {
namespace {

// Compressor errors are reported as EIO file failures, like other write errors.
[[noreturn]] void compressorFailed(const char* what) {
    throw core::Failure(core::fileError(EIO), QString::fromUtf8(what));
}

// One buffer as one gzip member, or one zstd frame with its checksum.
class Packer {
public:
    Packer(Compression compression, int level) : compression_(compression), level_(level) {
        if (compression_ == Compression::Zstd) {
            z_ = ZSTD_createCCtx();
            if (z_ == nullptr || ZSTD_isError(ZSTD_CCtx_setParameter(z_, ZSTD_c_compressionLevel, level)) ||
                ZSTD_isError(ZSTD_CCtx_setParameter(z_, ZSTD_c_checksumFlag, 1)))
                compressorFailed("The zstd compressor could not be started.");
        } else if (deflateInit2(&gz_, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            compressorFailed("The gzip compressor could not be started.");
        }
    }
    ~Packer() {
        if (z_ != nullptr) ZSTD_freeCCtx(z_);
        // deflateInit2 ran only for gzip, and z_ stays null for gzip, so each branch frees only
        // what the constructor created.
        if (compression_ == Compression::Gzip) deflateEnd(&gz_);
    }
    Packer(const Packer&) = delete;
    Packer& operator=(const Packer&) = delete;

    // For zstd, the output is sized by ZSTD_compressBound so one ZSTD_compress2 call produces the
    // whole frame; out is then shrunk to the real length. For gzip, deflateReset starts a fresh
    // member on the existing state, and the output is sized to deflateBound plus 32 bytes so a
    // single Z_FINISH call is expected to reach Z_STREAM_END. Any other result is raised as a
    // failure.
    void pack(const char* data, std::size_t size, std::vector<char>& out) {
        if (compression_ == Compression::Zstd) {
            out.resize(ZSTD_compressBound(size));
            const std::size_t n = ZSTD_compress2(z_, out.data(), out.size(), data, size);
            if (ZSTD_isError(n)) compressorFailed("The zstd compressor failed.");
            out.resize(n);
            return;
        }
        deflateReset(&gz_);
        out.resize(deflateBound(&gz_, static_cast<uLong>(size)) + 32);
        gz_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        gz_.avail_in = static_cast<uInt>(size);
        gz_.next_out = reinterpret_cast<Bytef*>(out.data());
        gz_.avail_out = static_cast<uInt>(out.size());
        if (deflate(&gz_, Z_FINISH) != Z_STREAM_END) compressorFailed("The gzip compressor failed.");
        out.resize(out.size() - gz_.avail_out);
    }

private:
    Compression compression_;
    int level_;
    z_stream gz_{};
    ZSTD_CCtx* z_ = nullptr;
};

class ParallelCompressor : public OutputFilter {
public:
    ParallelCompressor(Compression compression, int level, int threads, OutputFile& file)
        : file_(file), stop_(file.stopToken()), limit_(static_cast<std::size_t>(threads) + 2) {
        platform::ThreadWake::install();
        for (int i = 0; i < threads; ++i) workers_.emplace_back([this, compression, level] { work(compression, level); });
    }
    ~ParallelCompressor() override { abandon(); }

    void take(std::unique_ptr<char[]>& buffer, std::size_t size) override {
        std::unique_lock lock(mutex_);
        // This wait also returns once stop is requested, so cancellation is checked before any
        // stored failure is rethrown.
        changed_.wait(lock, stop_, [this] { return taken_ - written_ < limit_ || failure_ || stopping_; });
        if (stop_.stop_requested()) db::raiseCancelled();
        rethrow();
        pending_.push_back({taken_++, std::move(buffer), size});
        // The caller gets back a buffer that a worker has finished compressing from, or a fresh
        // one of kBufferSize bytes if none is spare.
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
            // The wait returns false only when stop is requested before every buffer is written.
            // The lock is released first because abandon() takes mutex_ itself.
            if (!changed_.wait(lock, stop_, [this] { return written_ == taken_ || failure_; })) {
                lock.unlock();
                abandon();
                db::raiseCancelled();
            }
            rethrow();
        }
        abandon();
    }

    // The destructor runs this too. A second call finds no joinable thread and only sets stopping_
    // again. Setting stopping_ ends the workers' loops and stops writeInOrder from starting
    // another write.
    void abandon() noexcept override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            changed_.notify_all();
        }
        // A write already waiting on a pipe that takes no more bytes ends
        // when woken; the file sees to it that no later write waits
        // (OutputFile::interruptWrites, before its filter is abandoned).
        for (std::thread& t : workers_)
            if (t.joinable()) platform::ThreadWake::wake(t.native_handle());
        for (std::thread& t : workers_)
            if (t.joinable()) t.join();
    }

private:
    struct Job {
        std::size_t number;
        std::unique_ptr<char[]> bytes;
        std::size_t size;
    };

    void rethrow() {
        if (failure_) std::rethrow_exception(failure_);
    }

    void work(Compression compression, int level);
    void writeInOrder(std::unique_lock<std::mutex>& lock);


    OutputFile& file_;
    std::stop_token stop_;
    // Bounds taken_ - written_: the buffers queued, being compressed, or compressed but waiting
    // for their turn.
    std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Job> pending_;
    // Compressed members keyed by take number, so the one to write next is looked up by written_.
    std::map<std::size_t, std::vector<char>> packed_;
    std::vector<std::unique_ptr<char[]>> spare_;
    std::vector<std::vector<char>> spareOut_;
    std::size_t taken_ = 0;
    std::size_t written_ = 0;
    // Set while one worker writes with the lock released, so no other worker writes a later member
    // ahead of it.
    bool writing_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> workers_;
};

// The Packer is built before the lock is taken; if its constructor throws, the catch records the
// failure. Compression runs with the lock released. The loop exits on stopping_ or failure_ even
// when jobs are still pending.
void ParallelCompressor::work(Compression compression, int level) {
    std::unique_lock lock(mutex_, std::defer_lock);
    try {
        Packer packer(compression, level);
        lock.lock();
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || !pending_.empty() || failure_; });
            if (stopping_ || failure_) break;
            Job job = std::move(pending_.front());
            pending_.pop_front();
            std::vector<char> out;
            if (!spareOut_.empty()) {
                out = std::move(spareOut_.back());
                spareOut_.pop_back();
            }
            lock.unlock();
            packer.pack(job.bytes.get(), job.size, out);
            lock.lock();
            spare_.push_back(std::move(job.bytes));
            packed_.emplace(job.number, std::move(out));
            writeInOrder(lock);
        }
    } catch (...) {
        // pack() throws with the lock released, while writeInOrder relocks before rethrowing, so
        // both paths arrive here; only the first failure is kept.
        if (!lock.owns_lock()) lock.lock();
        if (!failure_) failure_ = std::current_exception();
        writing_ = false;
    }
    // Wakes take(), finish() and the other workers, so they see the failure or the exit.
    changed_.notify_all();
}

// Whoever finds the next member ready writes it, and those after it that
// are ready too; the others go on compressing meanwhile.
void ParallelCompressor::writeInOrder(std::unique_lock<std::mutex>& lock) {
    // With written_ at 3, a worker that finishes member 5 only stores it. The worker that finishes
    // member 3 writes 3, then 4 if it is ready, then 5.
    while (!writing_ && !stopping_ && packed_.count(written_)) {
        writing_ = true;
        std::vector<char> out = std::move(packed_[written_]);
        packed_.erase(written_);
        lock.unlock();
        try {
            file_.writeThrough(out.data(), out.size());
        } catch (...) {
            lock.lock();
            writing_ = false;
            throw;
        }
        lock.lock();
        // Its memory packs the next member, already mapped.
        spareOut_.push_back(std::move(out));
        writing_ = false;
        ++written_;
        changed_.notify_all();
    }
}

}  // namespace

std::unique_ptr<OutputFilter> makeParallelCompressor(Compression compression, int level, int threads,
                                                     OutputFile& file) {
    // Level 0 selects the compression's standard level.
    if (level == 0) level = compressionLevels(compression).standard;
    return std::make_unique<ParallelCompressor>(compression, level, threads, file);
}

}  // namespace exporter
