#pragma once

#include <string>

namespace parquet {

// How a column's values are stored.
enum class PhysicalType { Boolean, Int32, Int64, Float, Double, ByteArray, FixedLenByteArray };

enum class TimeUnit { Millis, Micros };

// What a column's stored values mean. Readers show a column by this: a
// STRING is text, a DECIMAL a number with `scale` digits after the point,
// an INTEGER of 8 bits unsigned a TINYINT UNSIGNED.
struct LogicalType {
    enum class Kind { None, String, Json, Enum, Date, Time, Timestamp, Decimal, Integer };

    static LogicalType none();
    static LogicalType string();
    static LogicalType json();
    static LogicalType enumeration();
    static LogicalType date();                                 // INT32: days since 1970-01-01
    static LogicalType time(TimeUnit unit, bool adjustedToUtc);        // INT32 millis, INT64 micros
    static LogicalType timestamp(TimeUnit unit, bool adjustedToUtc);   // INT64 since the epoch
    static LogicalType decimal(int precision, int scale);
    static LogicalType integer(int bitWidth, bool isSigned);   // 8, 16, 32 (INT32) or 64 (INT64)

    Kind kind = Kind::None;
    TimeUnit unit = TimeUnit::Micros;
    bool adjustedToUtc = false;
    int precision = 0;
    int scale = 0;
    int bitWidth = 0;
    bool isSigned = true;
};

// One column of the file: a leaf directly under the root, so a row holds
// exactly one value (or a null) of each.
struct ColumnSpec {
    std::string name;                       // written exactly as given (UTF-8)
    PhysicalType type = PhysicalType::ByteArray;
    int typeLength = 0;                     // bytes per value, FixedLenByteArray only
    bool optional = true;                   // false: a null is a programming error
    LogicalType logical;
    bool dictionary = true;                 // dictionary encoding may be tried (never for Boolean)
};

// Throws WriteError, naming the column, when `spec` describes no column the
// format can hold: a logical type on a physical type that cannot carry it,
// a DECIMAL whose precision does not fit, a FixedLenByteArray without a
// length, and the like.
void validate(const ColumnSpec& spec);

// The largest DECIMAL precision whose values fit in `bytes` bytes of two's
// complement.
int maxDecimalPrecision(int bytes);

}  // namespace parquet
