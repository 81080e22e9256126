#pragma once

#include "export/request/FormatOptions.h"
#include "export/output/OutputFile.h"

#include <memory>

namespace exporter {

// A filter that compresses each full buffer of an OutputFile on its own,
// on `threads` threads at once, and writes them in order: a gzip file of
// members, or a zstd file of frames, one after another, which every reader
// reads as one file. At most a few buffers per thread wait, so memory
// stays bounded. Failures are raised from the next take() or from
// finish(), as the one-thread compressor does (Compressor.h).
std::unique_ptr<OutputFilter> makeParallelCompressor(Compression compression, int level, int threads,
                                                     OutputFile& file);

}  // namespace exporter
