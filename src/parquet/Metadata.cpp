/*
 * Turns the writer's description of columns, row groups and pages into the Thrift structures the
 * file stores: a header before each page, and the FileMetaData of the footer. Every value goes
 * through a ThriftOut, whose begin and end calls must nest in order (struct, struct field, list),
 * and every field is tagged with its numeric id. Each writer here emits its fields in ascending id
 * order. serializeFooter drives the footer: the schema, then each row group with its chunks'
 * metadata and statistics, then key-values, the creator and one column order per column.
 */
#include "parquet/Metadata.h"

#include "parquet/ThriftOut.h"

#include <limits>
#include <optional>

namespace parquet {
namespace {

using apache::thrift::protocol::T_I32;
using apache::thrift::protocol::T_STRING;
using apache::thrift::protocol::T_STRUCT;
using Kind = LogicalType::Kind;

// Writes an enum as the Thrift i32 it is stored as, so each format:: enumerator's declared value
// is exactly what lands in the file.
template <typename E>
std::int32_t code(E value) {
    return static_cast<std::int32_t>(value);
}

// Every enumerator returns inside the switch, so the ByteArray after it is reached only by a value
// outside PhysicalType.
format::Type formatType(PhysicalType type) {
    switch (type) {
    case PhysicalType::Boolean: return format::Type::Boolean;
    case PhysicalType::Int32: return format::Type::Int32;
    case PhysicalType::Int64: return format::Type::Int64;
    case PhysicalType::Float: return format::Type::Float;
    case PhysicalType::Double: return format::Type::Double;
    case PhysicalType::ByteArray: return format::Type::ByteArray;
    case PhysicalType::FixedLenByteArray: return format::Type::FixedLenByteArray;
    }
    return format::Type::ByteArray;
}

// Widths 8, 16 and 32 get their own types, and every other width gets the 64-bit ones: a bitWidth
// of 64 gives Int64 or Uint64, and so would an unexpected 12.
std::optional<format::ConvertedType> integerConvertedType(const LogicalType& t) {
    using C = format::ConvertedType;
    switch (t.bitWidth) {
    case 8: return t.isSigned ? C::Int8 : C::Uint8;
    case 16: return t.isSigned ? C::Int16 : C::Uint16;
    case 32: return t.isSigned ? C::Int32 : C::Uint32;
    default: return t.isSigned ? C::Int64 : C::Uint64;
    }
}

// The older annotation that old readers understand. TIME and TIMESTAMP have
// one only when normalised to UTC: the old types mean exactly that.
std::optional<format::ConvertedType> convertedType(const LogicalType& t) {
    using C = format::ConvertedType;
    const bool millis = t.unit == TimeUnit::Millis;
    switch (t.kind) {
    case Kind::None: return std::nullopt;
    case Kind::String: return C::Utf8;
    case Kind::Json: return C::Json;
    case Kind::Enum: return C::Enum;
    case Kind::Date: return C::Date;
    case Kind::Decimal: return C::Decimal;
    case Kind::Integer: return integerConvertedType(t);
    // A local, non-UTC time has no old annotation, because an old reader would take TimeMillis or
    // TimeMicros as UTC.
    case Kind::Time:
        if (!t.adjustedToUtc) return std::nullopt;
        return millis ? C::TimeMillis : C::TimeMicros;
    case Kind::Timestamp:
        if (!t.adjustedToUtc) return std::nullopt;
        return millis ? C::TimestampMillis : C::TimestampMicros;
    }
    return std::nullopt;
}

// Writes the TimeType or TimestampType struct under `field`. Field 1 is whether it is adjusted to
// UTC. Field 2 is the unit union, and exactly one empty-struct member is set in it: 1 for millis,
// 2 for any other unit.
void writeTemporal(ThriftOut& out, format::LogicalField field, const LogicalType& t) {
    out.beginStructField(static_cast<std::int16_t>(field));
    out.boolean(1, t.adjustedToUtc);
    out.beginStructField(2);
    out.emptyStructField(t.unit == TimeUnit::Millis ? 1 : 2);
    out.endStructField();
    out.endStructField();
}

// SchemaElement field 10 is the LogicalType union, so each case sets one member. The None case
// would leave it empty, but writeSchemaElement never calls this for None.
void writeLogicalType(ThriftOut& out, const LogicalType& t) {
    using F = format::LogicalField;
    out.beginStructField(10);
    switch (t.kind) {
    case Kind::None: break;
    case Kind::String: out.emptyStructField(static_cast<std::int16_t>(F::String)); break;
    case Kind::Json: out.emptyStructField(static_cast<std::int16_t>(F::Json)); break;
    case Kind::Enum: out.emptyStructField(static_cast<std::int16_t>(F::Enum)); break;
    case Kind::Date: out.emptyStructField(static_cast<std::int16_t>(F::Date)); break;
    case Kind::Time: writeTemporal(out, F::Time, t); break;
    case Kind::Timestamp: writeTemporal(out, F::Timestamp, t); break;
    // DecimalType keeps scale as field 1 and precision as field 2.
    case Kind::Decimal:
        out.beginStructField(static_cast<std::int16_t>(F::Decimal));
        out.i32(1, t.scale);
        out.i32(2, t.precision);
        out.endStructField();
        break;
    case Kind::Integer:
        out.beginStructField(static_cast<std::int16_t>(F::Integer));
        out.i8(1, static_cast<std::int8_t>(t.bitWidth));
        out.boolean(2, t.isSigned);
        out.endStructField();
        break;
    }
    out.endStructField();
}

// Writes one leaf per column. The type length appears only for fixed-length byte arrays. A decimal
// also repeats scale and precision in the old fields 7 and 8, beside the converted type and the
// logical type, so that readers of either annotation find them.
void writeSchemaElement(ThriftOut& out, const ColumnSpec& spec) {
    out.beginStruct();
    out.i32(1, code(formatType(spec.type)));
    if (spec.type == PhysicalType::FixedLenByteArray) out.i32(2, spec.typeLength);
    out.i32(3, code(spec.optional ? format::Repetition::Optional : format::Repetition::Required));
    out.binary(4, spec.name);
    if (const auto converted = convertedType(spec.logical)) out.i32(6, code(*converted));
    if (spec.logical.kind == Kind::Decimal) {
        out.i32(7, spec.logical.scale);
        out.i32(8, spec.logical.precision);
    }
    if (spec.logical.kind != Kind::None) writeLogicalType(out, spec.logical);
    out.endStruct();
}

// The schema is flat: a root element named "schema" carrying no type, whose field 5 gives its
// number of children, then one leaf per column. Three columns therefore make a list of 4 elements.
void writeSchema(ThriftOut& out, const std::vector<ColumnSpec>& columns) {
    out.beginList(2, T_STRUCT, columns.size() + 1);
    out.beginStruct();
    out.binary(4, "schema");
    out.i32(5, static_cast<std::int32_t>(columns.size()));
    out.endStruct();
    for (const ColumnSpec& spec : columns) writeSchemaElement(out, spec);
    out.endList();
}

// Statistics live under field `id`, 12 in column metadata and 5 in a data page header. Fields 1
// and 2 are the old max and min, which readers compare as signed, so they are written only when
// signedOrder says that order holds. Field 3, the null count, is always written. The exactness
// flags appear only beside the bound they describe.
void writeStatistics(ThriftOut& out, std::int16_t id, const EncodedStatistics& s) {
    out.beginStructField(id);
    if (s.signedOrder && s.hasMax) out.binary(1, s.max);
    if (s.signedOrder && s.hasMin) out.binary(2, s.min);
    out.i64(3, s.nullCount);
    if (s.hasMax) out.binary(5, s.max);
    if (s.hasMin) out.binary(6, s.min);
    if (s.hasMax) out.boolean(7, s.maxExact);
    if (s.hasMin) out.boolean(8, s.minExact);
    if (s.hasNanCount) out.i64(9, s.nanCount);
    out.endStructField();
}

// ColumnChunk field 3. The path in the schema is a one-name list because the schema has no
// nesting. The dictionary page offset is omitted when it holds the -1 that means no dictionary.
// Field 13 lists how many pages of each type and encoding the chunk has.
void writeColumnMetaData(ThriftOut& out, const ColumnSpec& spec, Compression compression, const ColumnChunkMeta& c) {
    out.beginStructField(3);
    out.i32(1, code(formatType(spec.type)));
    out.beginList(2, T_I32, c.encodings.size());
    for (format::Encoding e : c.encodings) out.element(code(e));
    out.endList();
    out.beginList(3, T_STRING, 1);
    out.element(spec.name);
    out.endList();
    out.i32(4, code(codecOf(compression)));
    out.i64(5, c.numValues);
    out.i64(6, c.uncompressedSize);
    out.i64(7, c.compressedSize);
    out.i64(9, c.dataPageOffset);
    if (c.dictionaryPageOffset >= 0) out.i64(11, c.dictionaryPageOffset);
    writeStatistics(out, 12, c.statistics);
    out.beginList(13, T_STRUCT, c.pageCounts.size());
    for (const PageCount& p : c.pageCounts) {
        out.beginStruct();
        out.i32(1, code(p.type));
        out.i32(2, code(p.encoding));
        out.i32(3, p.count);
        out.endStruct();
    }
    out.endList();
    out.endStructField();
}

// Chunk i is described with file.columns[i], so a group must not hold more chunks than the file
// has columns. The group's total byte sizes are the sums of its chunks' sizes, gathered in the
// same pass that writes them.
void writeRowGroup(ThriftOut& out, const FileMeta& file, const RowGroupMeta& group, std::size_t ordinal) {
    std::int64_t uncompressed = 0;
    std::int64_t compressed = 0;
    out.beginStruct();
    out.beginList(1, T_STRUCT, group.columns.size());
    for (std::size_t i = 0; i < group.columns.size(); ++i) {
        const ColumnChunkMeta& c = group.columns[i];
        uncompressed += c.uncompressedSize;
        compressed += c.compressedSize;
        out.beginStruct();
        out.i64(2, 0);   // no column metadata outside the footer
        writeColumnMetaData(out, file.columns[i], file.compression, c);
        out.endStruct();
    }
    out.endList();
    out.i64(2, uncompressed);
    out.i64(3, group.numRows);
    out.i64(5, group.fileOffset);
    out.i64(6, compressed);
    // The ordinal field is an i16. Groups past 32767 get no ordinal at all, rather than a wrapped
    // one.
    if (ordinal <= static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()))
        out.i16(7, static_cast<std::int16_t>(ordinal));
    out.endStruct();
}

}  // namespace

// As in formatType, the value after the switch is reached only by a Compression outside the enum.
format::Codec codecOf(Compression compression) {
    switch (compression) {
    case Compression::Uncompressed: return format::Codec::Uncompressed;
    case Compression::Snappy: return format::Codec::Snappy;
    case Compression::Gzip: return format::Codec::Gzip;
    case Compression::Zstd: return format::Codec::Zstd;
    }
    return format::Codec::Uncompressed;
}

// Data pages get a DataPageHeader (field 5), which declares RLE for both definition and repetition
// levels and carries the page's statistics. Every other page type gets the dictionary page header
// (field 7), which holds only the count and the encoding. compressedSize must already be set:
// PagePipeline::place fills it before the header is written.
void appendPageHeader(const PageHeader& header, std::vector<std::uint8_t>& out) {
    ThriftOut t;
    t.beginStruct();
    t.i32(1, code(header.type));
    t.i32(2, header.uncompressedSize);
    t.i32(3, header.compressedSize);
    if (header.type == format::PageType::Data) {
        t.beginStructField(5);
        t.i32(1, header.numValues);
        t.i32(2, code(header.encoding));
        t.i32(3, code(format::Encoding::Rle));
        t.i32(4, code(format::Encoding::Rle));
        writeStatistics(t, 5, header.statistics);
        t.endStructField();
    } else {
        t.beginStructField(7);
        t.i32(1, header.numValues);
        t.i32(2, code(header.encoding));
        t.endStructField();
    }
    t.endStruct();
    t.appendTo(out);
}

std::string serializeFooter(const FileMeta& file) {
    ThriftOut out;
    out.beginStruct();
    // Field 1 is the format version, written as 1.
    out.i32(1, 1);
    writeSchema(out, file.columns);
    out.i64(3, file.numRows);
    out.beginList(4, T_STRUCT, file.rowGroups.size());
    for (std::size_t i = 0; i < file.rowGroups.size(); ++i) writeRowGroup(out, file, file.rowGroups[i], i);
    out.endList();
    // Key-value metadata is left out entirely when there is none, rather than written as an empty
    // list.
    if (!file.keyValues.empty()) {
        out.beginList(5, T_STRUCT, file.keyValues.size());
        for (const KeyValue& kv : file.keyValues) {
            out.beginStruct();
            out.binary(1, kv.key);
            out.binary(2, kv.value);
            out.endStruct();
        }
        out.endList();
    }
    out.binary(6, file.createdBy);
    // Every column's min and max follow its logical type's order.
    out.beginList(7, T_STRUCT, file.columns.size());
    // Each column gets a ColumnOrder union whose member 1, an empty struct, is the type-defined
    // order.
    for (std::size_t i = 0; i < file.columns.size(); ++i) {
        out.beginStruct();
        out.emptyStructField(1);
        out.endStruct();
    }
    out.endList();
    out.endStruct();
    return out.take();
}

}  // namespace parquet
