#pragma once

#include <cstddef>
#include <string>

namespace parquet {

// Where a Parquet file's bytes go, in order. The writer never opens a file:
// the caller hands it one of these (the program adapts its own buffered
// output file). A failed write throws; the writer then stops.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(const void* data, std::size_t size) = 0;
};

// The whole file in memory, for tests and small files.
class StringSink : public ByteSink {
public:
    void write(const void* data, std::size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    std::string bytes;
};

}  // namespace parquet
