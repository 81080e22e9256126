#pragma once

namespace exporter {

// How the file's bytes are compressed on their way to the target.
enum class Compression { None, Gzip, Zstd };

// The levels each compressor takes, and its default.
struct LevelRange {
    int lowest;
    int highest;
    int standard;
};
LevelRange compressionLevels(Compression compression);

}  // namespace exporter
