#pragma once

#include "parquet/ChunkPages.h"
#include "parquet/Metadata.h"
#include "parquet/PageCodec.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace parquet {

// Takes encoded pages, compresses them and puts them, after their headers,
// into their column chunks, and runs the tasks that write finished row
// groups: on the caller's thread, or on a thread of its own while the
// caller encodes the next pages. That thread takes pages and tasks in the
// order given, so each chunk's pages stay in order and a row group is
// written only once its pages are in; at most a few wait for it, so memory
// stays bounded and a fast encoder waits for a slow codec or sink. Only
// that thread touches the chunks and what the tasks use until drain().
class PagePipeline {
public:
    PagePipeline(Compression codec, int level, bool background);
    ~PagePipeline();
    PagePipeline(const PagePipeline&) = delete;
    PagePipeline& operator=(const PagePipeline&) = delete;

    // The buffer the next page's uncompressed bytes go into: one for all
    // columns, so that memory holds one page being made, not one a column.
    std::vector<std::uint8_t>& body() { return body_; }

    // Hands over the page in body(), which is then empty for the next one.
    void submit(const PageHeader& header, ChunkPages& chunk);

    // Runs `task` after every page handed over before it.
    void submitTask(std::function<void()> task);

    // Returns when every page and task handed over is done. A failure on
    // the pipeline's thread is thrown here, or from the next submit.
    void drain();

private:
    struct Job {
        PageHeader header;
        std::vector<std::uint8_t> body;
        ChunkPages* chunk = nullptr;
        std::function<void()> task;   // instead of a page
    };

    void place(PageHeader header, const std::vector<std::uint8_t>& body, ChunkPages& chunk,
               std::vector<std::uint8_t>& scratch);
    void enqueue(Job job);
    void run();
    void rethrow();

    Compression codec_;
    PageCodec pageCodec_;
    std::vector<std::uint8_t> body_;
    std::vector<std::uint8_t> scratch_;
    bool background_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::vector<std::vector<std::uint8_t>> spare_;   // emptied bodies, to fill again
    bool working_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace parquet
