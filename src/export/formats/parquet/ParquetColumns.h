#pragma once

#include "db/Column.h"
#include "parquet/Schema.h"

#include <vector>

namespace exporter {

// How the server's text of a value becomes what its Parquet column stores.
enum class ParquetValue {
    Boolean,    // BIT(1)
    Integer,    // TINYINT to INT, YEAR, BIT(2) to BIT(32): INT32 (UNSIGNED INT as its bits)
    Integer64,  // BIGINT (UNSIGNED as its bits), BIT(33) to BIT(64): INT64
    Bits,       // BIT: the server's bytes, most significant first, as a number
    Decimal,    // DECIMAL up to 18 digits: INT32 or INT64 unscaled
    WideDecimal,  // DECIMAL of 19 to 38 digits: fixed-length two's complement
    Float,
    Double,
    Date,       // days since 1970-01-01
    DateTime,   // microseconds since 1970-01-01 00:00:00 (UTC for TIMESTAMP)
    Time,       // signed microseconds: TIME may be negative or past 24 hours
    Text,       // UTF-8; DECIMAL of more than 38 digits as its digits
    Bytes,
    Geometry,   // WKB, the SRID in front left out
};

// One result column as its Parquet column, and how its values get there.
struct ParquetColumn {
    parquet::ColumnSpec spec;
    ParquetValue value = ParquetValue::Bytes;
    int scale = 0;        // DECIMAL's digits after the point
    int bytes = 0;        // a wide DECIMAL's bytes
    bool isUnsigned = false;
    long long lowest = 0;   // the range an Integer column's values must be in
    long long highest = 0;
};

// The Parquet column that shows readers a result column's type as the
// server meant it:
// - NOT NULL columns are required, the others optional;
// - integers keep their width and sign (INT(8/16/32/64) logical types),
//   MEDIUMINT in 32 bits; YEAR is a 16-bit unsigned integer (0 for 0000);
//   BIT(1) is a boolean, wider BITs unsigned integers of 8 to 64 bits;
// - DECIMAL(p,s) up to 38 digits is DECIMAL(p,s) in INT32 (p <= 9), INT64
//   (p <= 18) or the fewest bytes; wider ones are text of their digits;
// - FLOAT and DOUBLE as themselves; DATE as DATE; DATETIME as a TIMESTAMP
//   of microseconds not adjusted to UTC, TIMESTAMP as one adjusted to UTC
//   (read in UTC); TIME as a signed INT64 of microseconds;
// - text, ENUM and SET as STRING, JSON as JSON, binary as plain byte
//   arrays, GEOMETRY as its WKB.
ParquetColumn parquetColumn(const db::Column& column);

}  // namespace exporter
