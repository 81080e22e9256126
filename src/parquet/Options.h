#pragma once

#include "parquet/Format.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace parquet {

enum class Compression { Uncompressed, Snappy, Gzip, Zstd };

// The encodings a column chunk's values may take.
enum class ValueEncodings {
    // A dictionary where it makes the chunk smaller, else PLAIN: the files
    // every reader takes, byte for byte as they have always been written.
    Plain,
    // Also DELTA_BINARY_PACKED for integers, BYTE_STREAM_SPLIT for
    // floating point (when pages are compressed) and DELTA_LENGTH_BYTE_ARRAY
    // for byte arrays, whichever the chunk's first values say takes the
    // fewest bytes; readers from about 2020 on take them.
    Auto,
};

struct KeyValue {
    std::string key;
    std::string value;
};

// How a file is cut up and compressed. The defaults suit a table export:
// a million rows of a few columns make several row groups, and the writer
// holds at most one row group's compressed pages at a time.
struct WriterOptions {
    Compression compression = Compression::Zstd;
    int compressionLevel = 0;                     // 0: the codec's default (zstd 3, gzip 6)
    // A row group ends at this many rows, or when its values take this much
    // unencoded: the pages being made can hold nearly that much again, so
    // it bounds the writer's memory; a narrow table reaches the row limit
    // first.
    std::size_t rowGroupRows = 128 * 1024;
    std::size_t rowGroupBytes = 32 << 20;
    std::size_t pageBytes = 1 << 20;              // a page ends at about this many encoded bytes...
    std::size_t pageRows = 128 * 1024;            // ...or this many values
    std::size_t dictionaryBytes = 1 << 20;        // a column chunk's dictionary stops growing here
    ValueEncodings encodings = ValueEncodings::Plain;
    // Every chunk of every column whose type takes this encoding in it, the
    // others PLAIN; for tests, which must see each encoding read back. A
    // forced dictionary is kept until it outgrows dictionaryBytes.
    std::optional<format::Encoding> forcedEncoding;
    // Compress pages and write row groups on a thread of the writer's own,
    // beside the encoding. The sink is then written from that thread (never
    // from two at once), and its failures show at a later call.
    bool backgroundCompression = false;
    std::string createdBy = "stavrix";
    std::vector<KeyValue> keyValues;              // written into the footer as they are
};

}  // namespace parquet
