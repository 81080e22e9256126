#pragma once

#include "export/output/Compression.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace exporter {

// One way of compressing a file buffer by buffer. A failure is raised as
// core::Failure.
class Codec {
public:
    virtual ~Codec() = default;
    // The compressed bytes of the next buffer, in place of what `out` held.
    virtual void compress(const char* data, std::size_t size, std::vector<char>& out) = 0;
    // After the last buffer: what ends the file, in place of what `out` held.
    virtual void end(std::vector<char>& out) { out.clear(); }
};

// One gzip stream, or one zstd frame with its checksum, over every buffer
// in order: the file a single compressor writes.
std::unique_ptr<Codec> streamCodec(Compression compression, int level);
// Each buffer on its own: one gzip member, or one zstd frame with its
// checksum, which readers read one after another as one file. Buffers can
// then be compressed on several threads at once.
std::unique_ptr<Codec> memberCodec(Compression compression, int level);

}  // namespace exporter
