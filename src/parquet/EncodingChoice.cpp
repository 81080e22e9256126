#include "parquet/EncodingChoice.h"

namespace parquet {
namespace {

using format::Encoding;

bool isInteger(PhysicalType t) { return t == PhysicalType::Int32 || t == PhysicalType::Int64; }
bool isFloating(PhysicalType t) { return t == PhysicalType::Float || t == PhysicalType::Double; }

// Byte arrays that readers take as bytes or text: DuckDB reads a DECIMAL
// in a byte array as a number, and no delta encoding there.
bool isBytes(const ColumnSpec& spec) {
    return spec.type == PhysicalType::ByteArray && spec.logical.kind != LogicalType::Kind::Decimal;
}

// Whether a column of this type can hold its values in `encoding`.
bool takes(const ColumnSpec& spec, Encoding encoding) {
    switch (encoding) {
    case Encoding::DeltaBinaryPacked: return isInteger(spec.type);
    case Encoding::ByteStreamSplit: return isFloating(spec.type);
    case Encoding::DeltaLengthByteArray: return isBytes(spec);
    default: return false;
    }
}

EncodingChoice forced(const ColumnSpec& spec, Encoding encoding, bool dictionaryAllowed) {
    EncodingChoice c;
    if (encoding == Encoding::RleDictionary) {
        c.tryDictionary = c.keepDictionary = dictionaryAllowed;
    } else if (takes(spec, encoding)) {
        c.values = encoding;
    }
    return c;
}

}  // namespace

EncodingChoice encodingChoice(const ColumnSpec& spec, const WriterOptions& options) {
    const bool dictionaryAllowed = spec.dictionary && spec.type != PhysicalType::Boolean;
    if (options.forcedEncoding) return forced(spec, *options.forcedEncoding, dictionaryAllowed);
    EncodingChoice c;
    c.tryDictionary = dictionaryAllowed;
    if (options.encodings == ValueEncodings::Plain) return c;
    if (isInteger(spec.type)) c.weighDelta = true;
    // Split bytes are only as many as whole ones: they pay through the codec.
    if (isFloating(spec.type) && options.compression != Compression::Uncompressed)
        c.values = Encoding::ByteStreamSplit;
    if (isBytes(spec)) c.values = Encoding::DeltaLengthByteArray;
    return c;
}

}  // namespace parquet
