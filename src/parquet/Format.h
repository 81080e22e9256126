/*
 * Holds the Parquet format's own numbers for the values this writer emits. They are written into
 * the file unchanged, so each must keep the value the format gives it. Gaps are numbers this
 * writer never uses.
 */
#pragma once

#include <cstdint>

// The numbers the file itself stores for types, encodings, codecs and pages.
namespace parquet::format {

enum class Type : std::int32_t {
    Boolean = 0,
    Int32 = 1,
    Int64 = 2,
    Float = 4,
    Double = 5,
    ByteArray = 6,
    FixedLenByteArray = 7,
};

enum class ConvertedType : std::int32_t {
    Utf8 = 0,
    Enum = 4,
    Decimal = 5,
    Date = 6,
    TimeMillis = 7,
    TimeMicros = 8,
    TimestampMillis = 9,
    TimestampMicros = 10,
    Uint8 = 11,
    Uint16 = 12,
    Uint32 = 13,
    Uint64 = 14,
    Int8 = 15,
    Int16 = 16,
    Int32 = 17,
    Int64 = 18,
    Json = 19,
};

enum class Repetition : std::int32_t { Required = 0, Optional = 1 };

// ChunkPages sorts a chunk's encodings by these numbers, so Rle (3) lists before DeltaBinaryPacked
// (5).
enum class Encoding : std::int32_t {
    Plain = 0,
    Rle = 3,
    DeltaBinaryPacked = 5,
    DeltaLengthByteArray = 6,
    RleDictionary = 8,
    ByteStreamSplit = 9,
};

enum class Codec : std::int32_t { Uncompressed = 0, Snappy = 1, Gzip = 2, Zstd = 6 };

enum class PageType : std::int32_t { Data = 0, Dictionary = 2 };

// Field numbers of the logical type union.
enum class LogicalField : std::int16_t {
    // These are field ids within the logical type union, saying which of its fields is set, not
    // values stored in a field.
    String = 1,
    Enum = 4,
    Decimal = 5,
    Date = 6,
    Time = 7,
    Timestamp = 8,
    Integer = 10,
    Json = 12,
};

}  // namespace parquet::format
