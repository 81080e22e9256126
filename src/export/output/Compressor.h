#pragma once

#include "export/output/Codecs.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace exporter {

class OutputTarget;

// Compresses a file's full buffers on threads of its own while the rows
// are still read, and writes what they give to the target in the buffers'
// order. With one thread it writes one stream (streamCodec); with several,
// each buffer is a member of its own (memberCodec), so they keep up with
// several connections. At most a few buffers per thread wait, so memory
// stays constant. A failure of a codec or of a write is raised from the
// next take() or from finish(), so the export fails and the old file stays.
class Compressor {
public:
    Compressor(Compression compression, int level, int threads, OutputTarget& target, std::stop_token stop);
    ~Compressor() { abandon(); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    // Takes the first `size` bytes of `buffer`, and puts another buffer of
    // OutputBuffer::kBufferSize bytes in its place to be filled next. Waits
    // while enough are waiting already.
    void take(std::unique_ptr<char[]>& buffer, std::size_t size);
    // After the last take: everything is in the target.
    void finish();
    // Stops at once and drops what is pending. A write that waits on a pipe
    // that takes no more bytes ends when woken: the target sees to it that
    // no later write waits (OutputTarget::interruptWrites, called first).
    // Never throws.
    void abandon() noexcept;
    // The compressed bytes written into the target; all of them after
    // finish().
    std::size_t bytesWritten() const { return bytesWritten_; }

private:
    struct Job {
        std::size_t number;
        std::unique_ptr<char[]> bytes;
        std::size_t size;
    };

    void work(Codec& codec);
    void compressNext(Codec& codec, std::unique_lock<std::mutex>& lock);
    void writeInOrder(std::unique_lock<std::mutex>& lock);
    std::vector<char> spareOut();
    void rethrow();

    OutputTarget& target_;
    std::stop_token stop_;
    std::size_t limit_;
    std::vector<std::unique_ptr<Codec>> codecs_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Job> pending_;
    std::map<std::size_t, std::vector<char>> packed_;
    // Written buffers, to be filled again: their pages stay mapped.
    std::vector<std::unique_ptr<char[]>> spare_;
    std::vector<std::vector<char>> spareOut_;
    std::size_t taken_ = 0;
    std::size_t written_ = 0;
    std::size_t bytesWritten_ = 0;  // under mutex_ while the threads work
    bool writing_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> workers_;
};

}  // namespace exporter
