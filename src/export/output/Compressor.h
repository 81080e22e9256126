#pragma once

#include "export/request/FormatOptions.h"
#include "export/output/OutputFile.h"

#include <memory>

namespace exporter {

// A filter that compresses an OutputFile's bytes (gzip with zlib, or zstd)
// on a thread of its own while the rows are still read: full buffers wait
// in a queue of two, so memory stays constant and the reading goes on
// while the previous megabyte is compressed and written. A failure of the
// compressor or of its writes is raised from the next take() or from
// finish(), so the export fails and the old file stays. `level` 0 is the
// compressor's default.
std::unique_ptr<OutputFilter> makeCompressor(Compression compression, int level, OutputFile& file);

// The levels each compressor takes, and its default.
struct LevelRange {
    int lowest;
    int highest;
    int standard;
};
LevelRange compressionLevels(Compression compression);

}  // namespace exporter
