/*
 * Maps each result column to a Parquet column spec and to the ParquetValue tag that ParquetSink
 * uses to convert the server's text. parquetColumn sets the name and nullability, then a helper
 * for each type fills in the physical and logical types. The helpers also fill what the sink needs
 * beyond the spec: the allowed range of small integers, a DECIMAL's scale and its byte width. When
 * writing values the sink reads only these fields, never the db::Column.
 */
#include "export/formats/parquet/ParquetColumns.h"

#include "parquet/Decimal.h"

namespace exporter {
namespace {

using parquet::LogicalType;
using parquet::PhysicalType;
using T = db::Column::Type;
using D = db::Column::Detail;

// The widest DECIMAL a Parquet reader takes as a number (16 bytes).
constexpr int kWidestDecimal = 38;

// Sets the tag, the physical type and the logical type together so they stay consistent. A
// default-constructed logical type is used where none is given.
void store(ParquetColumn& c, ParquetValue value, PhysicalType type, LogicalType logical = {}) {
    c.value = value;
    c.spec.type = type;
    c.spec.logical = logical;
}

// TINYINT to BIGINT, YEAR: the width and sign the server gives them.
void integer(const db::Column& column, ParquetColumn& c) {
    // YEAR counts as two unsigned bytes. An integerBytes of zero or less falls back to eight,
    // which takes the 64-bit path.
    const int bytes = column.detail == D::Year ? 2 : column.integerBytes > 0 ? column.integerBytes : 8;
    const bool isUnsigned = column.isUnsigned || column.detail == D::Year;
    c.isUnsigned = isUnsigned;
    if (bytes >= 8) return store(c, ParquetValue::Integer64, PhysicalType::Int64, LogicalType::integer(64, !isUnsigned));
    // MEDIUMINT has no logical type of 24 bits: it is one of 32.
    const int bits = bytes == 3 ? 32 : bytes * 8;
    const int valueBits = bytes * 8;
    // The range comes from the real byte width, not from the 32-bit storage. A signed MEDIUMINT (3
    // bytes) allows -8388608 to 8388607, and an unsigned INT allows 0 to 4294967295.
    c.lowest = isUnsigned ? 0 : -(1LL << (valueBits - 1));
    c.highest = isUnsigned ? (1LL << valueBits) - 1 : (1LL << (valueBits - 1)) - 1;
    store(c, ParquetValue::Integer, PhysicalType::Int32, LogicalType::integer(bits, !isUnsigned));
}

void bits(const db::Column& column, ParquetColumn& c) {
    const long long width = column.length;
    if (width == 1) return store(c, ParquetValue::Boolean, PhysicalType::Boolean);
    // The width rounds up to the next integer size: BIT(12) is stored in 16 bits and BIT(40) in
    // 64.
    const int bitWidth = width <= 8 ? 8 : width <= 16 ? 16 : width <= 32 ? 32 : 64;
    c.isUnsigned = true;
    store(c, ParquetValue::Bits, bitWidth == 64 ? PhysicalType::Int64 : PhysicalType::Int32,
          LogicalType::integer(bitWidth, false));
}

void decimal(const db::Column& column, ParquetColumn& c) {
    const int precision = column.precision;
    c.scale = column.decimals;
    // The scale is set before this return, so text columns made from a DECIMAL keep it too.
    if (precision > kWidestDecimal) return store(c, ParquetValue::Text, PhysicalType::ByteArray, LogicalType::string());
    const LogicalType logical = LogicalType::decimal(precision, column.decimals);
    if (precision <= 9) return store(c, ParquetValue::Decimal, PhysicalType::Int32, logical);
    if (precision <= 18) return store(c, ParquetValue::Decimal, PhysicalType::Int64, logical);
    // From 19 to 38 digits, decimalBytes gives the fixed length. The sink sizes each value by it,
    // and the spec records it as typeLength.
    c.bytes = parquet::decimalBytes(precision);
    c.spec.typeLength = c.bytes;
    store(c, ParquetValue::WideDecimal, PhysicalType::FixedLenByteArray, logical);
}

void text(const db::Column& column, ParquetColumn& c) {
    store(c, ParquetValue::Text, PhysicalType::ByteArray,
          column.detail == D::Json ? LogicalType::json() : LogicalType::string());
}

}  // namespace

ParquetColumn parquetColumn(const db::Column& column) {
    ParquetColumn c;
    const QByteArray name = column.name.toUtf8();
    c.spec.name.assign(name.constData(), static_cast<std::size_t>(name.size()));
    // Only NOT NULL columns are required. The sink refuses a NULL that arrives in one of them.
    c.spec.optional = !column.notNull;
    switch (column.type) {
        case T::Integer: integer(column, c); break;
        case T::Decimal: decimal(column, c); break;
        case T::Float: store(c, ParquetValue::Float, PhysicalType::Float); break;
        case T::Double: store(c, ParquetValue::Double, PhysicalType::Double); break;
        case T::Date: store(c, ParquetValue::Date, PhysicalType::Int32, LogicalType::date()); break;
        case T::DateTime:
            store(c, ParquetValue::DateTime, PhysicalType::Int64,
                  LogicalType::timestamp(parquet::TimeUnit::Micros, column.detail == D::Timestamp));
            break;
        case T::Time: store(c, ParquetValue::Time, PhysicalType::Int64, LogicalType::integer(64, true)); break;
        case T::Bit: bits(column, c); break;
        case T::Text: text(column, c); break;
        case T::Binary:
            // Geometry is tagged apart from plain bytes because the sink strips and checks its
            // SRID before writing.
            store(c, column.detail == D::Geometry ? ParquetValue::Geometry : ParquetValue::Bytes,
                  PhysicalType::ByteArray);
            break;
    }
    return c;
}

}  // namespace exporter
