/*
 * Builds LogicalType values and checks a ColumnSpec before it is used. validate runs its checks
 * from the plainest to the most specific, so a spec fails on its first problem, with a message
 * naming the column. logicalFits matches logical types to physical ones. A DECIMAL's precision is
 * capped by how many digits its storage holds, which maxDecimalPrecision works out for
 * fixed-length byte arrays.
 */
#include "parquet/Schema.h"

#include "parquet/WriteError.h"

#include <cmath>

namespace parquet {

namespace {

// Every other field keeps its struct default, so each factory sets only the fields its kind uses.
LogicalType of(LogicalType::Kind kind) {
    LogicalType t;
    t.kind = kind;
    return t;
}

}  // namespace

LogicalType LogicalType::none() { return {}; }
LogicalType LogicalType::string() { return of(Kind::String); }
LogicalType LogicalType::json() { return of(Kind::Json); }
LogicalType LogicalType::enumeration() { return of(Kind::Enum); }
LogicalType LogicalType::date() { return of(Kind::Date); }

LogicalType LogicalType::time(TimeUnit unit, bool adjustedToUtc) {
    LogicalType t = of(Kind::Time);
    t.unit = unit;
    t.adjustedToUtc = adjustedToUtc;
    return t;
}

LogicalType LogicalType::timestamp(TimeUnit unit, bool adjustedToUtc) {
    // A timestamp is built as a time and then relabelled, so it keeps the same unit and UTC flag.
    LogicalType t = time(unit, adjustedToUtc);
    t.kind = Kind::Timestamp;
    return t;
}

LogicalType LogicalType::decimal(int precision, int scale) {
    LogicalType t = of(Kind::Decimal);
    t.precision = precision;
    t.scale = scale;
    return t;
}

LogicalType LogicalType::integer(int bitWidth, bool isSigned) {
    LogicalType t = of(Kind::Integer);
    t.bitWidth = bitWidth;
    t.isSigned = isSigned;
    return t;
}

int maxDecimalPrecision(int bytes) {
    // 2^(8n-1) is never a power of ten, so its digits less one are the
    // digits every value of that many bytes can hold.
    if (bytes <= 0) return 0;
    // For 4 bytes, 31 × log10(2) ≈ 9.33 floors to 9; for 16 bytes, 127 × 0.30103 ≈ 38.2 gives 38.
    return static_cast<int>(std::floor((8.0 * bytes - 1) * std::log10(2.0)));
}

namespace {

using Kind = LogicalType::Kind;

[[noreturn]] void reject(const ColumnSpec& spec, const std::string& why) {
    throw WriteError("Column \"" + spec.name + "\": " + why);
}

// A limit of 0 marks a physical type that cannot hold a DECIMAL at all.
int decimalLimit(const ColumnSpec& spec) {
    switch (spec.type) {
    case PhysicalType::Int32: return 9;
    case PhysicalType::Int64: return 18;
    case PhysicalType::FixedLenByteArray: return maxDecimalPrecision(spec.typeLength);
    case PhysicalType::ByteArray: return 1 << 30;
    default: return 0;
    }
}

void validateDecimal(const ColumnSpec& spec) {
    const LogicalType& t = spec.logical;
    const int limit = decimalLimit(spec);
    if (limit == 0) reject(spec, "a DECIMAL is stored as INT32, INT64 or a byte array");
    if (t.precision < 1 || t.precision > limit)
        reject(spec, "DECIMAL precision " + std::to_string(t.precision) + " does not fit its physical type (at most " +
                         std::to_string(limit) + ")");
    // Scale may be 0 or equal the precision, with every digit after the point, but it may not
    // exceed the precision.
    if (t.scale < 0 || t.scale > t.precision)
        reject(spec, "DECIMAL scale " + std::to_string(t.scale) + " is not between 0 and the precision");
}

// Whether the physical type can carry the logical type; DECIMAL's limits
// are checked on their own.
bool logicalFits(const ColumnSpec& spec) {
    const LogicalType& t = spec.logical;
    const PhysicalType p = spec.type;
    switch (t.kind) {
    case Kind::None: return true;
    case Kind::String:
    case Kind::Json:
    case Kind::Enum: return p == PhysicalType::ByteArray;
    case Kind::Date: return p == PhysicalType::Int32;
    case Kind::Time: return p == (t.unit == TimeUnit::Millis ? PhysicalType::Int32 : PhysicalType::Int64);
    case Kind::Timestamp: return p == PhysicalType::Int64;
    case Kind::Decimal: return true;
    // Widths 8, 16 and 32 all need INT32; validate has already rejected any other width.
    case Kind::Integer: return p == (t.bitWidth == 64 ? PhysicalType::Int64 : PhysicalType::Int32);
    }
    // Reached only for a Kind value outside the enumerators, which then does not fit.
    return false;
}

}  // namespace

void validate(const ColumnSpec& spec) {
    if (spec.name.empty()) throw WriteError("A column needs a name");
    const bool fixed = spec.type == PhysicalType::FixedLenByteArray;
    // The length is checked here first. decimalLimit passes it on to maxDecimalPrecision, which
    // would return 0 for a length of 0 or less.
    if (fixed && spec.typeLength <= 0) reject(spec, "a fixed-length byte array needs a length above 0");
    if (!fixed && spec.typeLength != 0) reject(spec, "only a fixed-length byte array has a length");
    const LogicalType& t = spec.logical;
    // This runs before logicalFits, so a bad width gets this message rather than the general one.
    // A width of 64 on INT32 passes here and then fails logicalFits.
    if (t.kind == Kind::Integer && t.bitWidth != 8 && t.bitWidth != 16 && t.bitWidth != 32 && t.bitWidth != 64)
        reject(spec, "an INTEGER has 8, 16, 32 or 64 bits, not " + std::to_string(t.bitWidth));
    if (!logicalFits(spec)) reject(spec, "its logical type cannot be stored in its physical type");
    if (t.kind == Kind::Decimal) validateDecimal(spec);
}

}  // namespace parquet
