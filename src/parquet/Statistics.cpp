/*
 * Keeps a column's null and NaN counts and its min and max as values arrive, and turns them into
 * encoded statistics. sortOrderOf picks, from the physical and logical types, whether bounds are
 * kept as signed, unsigned, floating or byte values. Byte bounds compare either as unsigned bytes
 * or as big-endian two's complement. They are stored uncut, so merge folds page statistics into a
 * chunk exactly, and only encode shortens long byte-array bounds, keeping them below and above
 * every value.
 */
#include "parquet/Statistics.h"

#include <algorithm>
#include <cstring>

namespace parquet {
namespace {

using Kind = LogicalType::Kind;

// The common prefix decides first; if it is equal, the shorter string sorts first, so "ab" <
// "abc".
int compareUnsigned(const std::uint8_t* a, std::size_t an, const std::uint8_t* b, std::size_t bn) {
    const int c = std::memcmp(a, b, std::min(an, bn));
    if (c != 0) return c;
    return an < bn ? -1 : (an > bn ? 1 : 0);
}

// Big-endian two's complement of any lengths: the shorter one is read as
// if sign-extended to the longer one's length.
int compareTwosComplement(const std::uint8_t* a, std::size_t an, const std::uint8_t* b, std::size_t bn) {
    // An empty value counts as non-negative. Of opposite signs, the negative value is smaller.
    // Example: a = FF (-1) and b = FF FE (-2) are both negative, so a is read as FF FF; the values
    // differ at the last byte, FF > FE, so -1 > -2.
    const bool aNegative = an > 0 && (a[0] & 0x80) != 0;
    const bool bNegative = bn > 0 && (b[0] & 0x80) != 0;
    if (aNegative != bNegative) return aNegative ? -1 : 1;
    const std::uint8_t sign = aNegative ? 0xFF : 0x00;
    const std::size_t n = std::max(an, bn);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t x = i < n - an ? sign : a[i - (n - an)];
        const std::uint8_t y = i < n - bn ? sign : b[i - (n - bn)];
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

const std::uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Copies the value's bytes as they lie in memory.
template <typename T>
std::string littleEndian(T value) {
    std::string out(sizeof(T), '\0');
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}

bool isText(const LogicalType& t) { return t.kind == Kind::String || t.kind == Kind::Json || t.kind == Kind::Enum; }

}  // namespace

SortOrder sortOrderOf(const ColumnSpec& spec) {
    switch (spec.type) {
    // A boolean's bounds live in the unsigned fields.
    case PhysicalType::Boolean: return SortOrder::Unsigned;
    case PhysicalType::Int32:
    case PhysicalType::Int64:
        // Only an INTEGER logical type marked unsigned switches to unsigned order; dates, times,
        // timestamps and decimals stay signed.
        return spec.logical.kind == Kind::Integer && !spec.logical.isSigned ? SortOrder::Unsigned : SortOrder::Signed;
    case PhysicalType::Float:
    case PhysicalType::Double: return SortOrder::Float;
    case PhysicalType::ByteArray:
    case PhysicalType::FixedLenByteArray:
        return spec.logical.kind == Kind::Decimal ? SortOrder::SignedBytes : SortOrder::Bytes;
    }
    // Reached only for a PhysicalType value outside the enumerators.
    return SortOrder::Bytes;
}

// utf8_ is set for STRING, JSON and ENUM, and makes encode cut their bounds only between whole
// characters.
Statistics::Statistics(const ColumnSpec& spec, std::size_t maxBoundBytes)
    : order_(sortOrderOf(spec)), type_(spec.type), utf8_(isText(spec.logical)), maxBoundBytes_(maxBoundBytes) {}

bool Statistics::less(const std::uint8_t* a, std::size_t an, const std::string& b) const {
    return order_ == SortOrder::SignedBytes ? compareTwosComplement(a, an, bytesOf(b), b.size()) < 0
                                            : compareUnsigned(a, an, bytesOf(b), b.size()) < 0;
}

bool Statistics::greater(const std::uint8_t* a, std::size_t an, const std::string& b) const {
    return order_ == SortOrder::SignedBytes ? compareTwosComplement(a, an, bytesOf(b), b.size()) > 0
                                            : compareUnsigned(a, an, bytesOf(b), b.size()) > 0;
}

void Statistics::addBytes(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    // The first value sets both bounds, overwriting whatever a reset left in them.
    if (!any_ || less(data, size, bytesMin_)) bytesMin_.assign(text, size);
    if (!any_ || greater(data, size, bytesMax_)) bytesMax_.assign(text, size);
    any_ = true;
}

void Statistics::merge(const Statistics& other) {
    // Counts add up even when the other side saw no values. Its bounds are then folded in as two
    // ordinary values, which gives the same min and max as adding each of its values.
    nulls_ += other.nulls_;
    nans_ += other.nans_;
    if (!other.any_) return;
    switch (order_) {
    case SortOrder::Signed:
        addSigned(other.signedMin_);
        addSigned(other.signedMax_);
        break;
    case SortOrder::Unsigned:
        addUnsigned(other.unsignedMin_);
        addUnsigned(other.unsignedMax_);
        break;
    case SortOrder::Float:
        addFloat(other.floatMin_);
        addFloat(other.floatMax_);
        break;
    case SortOrder::Bytes:
    case SortOrder::SignedBytes:
        addBytes(bytesOf(other.bytesMin_), other.bytesMin_.size());
        addBytes(bytesOf(other.bytesMax_), other.bytesMax_.size());
        break;
    }
}

void Statistics::reset() {
    nulls_ = 0;
    nans_ = 0;
    // The old bounds stay in their fields, but with any_ false the next value overwrites them.
    any_ = false;
}

std::string Statistics::encodeNumber(bool min) const {
    switch (type_) {
    case PhysicalType::Boolean: return std::string(1, static_cast<char>(min ? unsignedMin_ : unsignedMax_));
    case PhysicalType::Int32:
        // An unsigned INT32 bound is written from the low 32 bits of the unsigned field.
        if (order_ == SortOrder::Unsigned) return littleEndian(static_cast<std::uint32_t>(min ? unsignedMin_ : unsignedMax_));
        return littleEndian(static_cast<std::int32_t>(min ? signedMin_ : signedMax_));
    case PhysicalType::Int64:
        if (order_ == SortOrder::Unsigned) return littleEndian(min ? unsignedMin_ : unsignedMax_);
        return littleEndian(min ? signedMin_ : signedMax_);
    default: break;
    }
    // A zero bound is written as the zero that covers both: readers know
    // that a min of -0 and a max of +0 may stand for either.
    double v = min ? floatMin_ : floatMax_;
    // Example: the values 0.0 and 2.5 write a min of -0.0; the values -1 and 0.0 write a max of
    // +0.0.
    if (v == 0) v = min ? -0.0 : 0.0;
    if (type_ == PhysicalType::Float) return littleEndian(static_cast<float>(v));
    return littleEndian(v);
}

void Statistics::encodeBytes(EncodedStatistics& out) const {
    out.hasMin = out.hasMax = true;
    out.min = bytesMin_;
    out.max = bytesMax_;
    // Only variable-length bytes compared byte by byte can be cut: a fixed
    // length value must keep its length, a decimal its sign.
    if (order_ != SortOrder::Bytes || type_ != PhysicalType::ByteArray) return;
    auto cutAt = [&](const std::string& s) {
        // This is called only on a string longer than maxBoundBytes_, so s[cut] is a real byte.
        // The loop steps back over continuation bytes: with a bound of 4 and é (C3 A9) at bytes 3
        // and 4, s[4] is A9, so the cut moves to 3.
        std::size_t cut = maxBoundBytes_;
        while (utf8_ && cut > 0 && (static_cast<std::uint8_t>(s[cut]) & 0xC0) == 0x80) --cut;   // whole characters
        return cut;
    };
    if (bytesMin_.size() > maxBoundBytes_) {
        // A prefix of the min never sorts after the min, so it stays a lower bound.
        out.min.resize(cutAt(bytesMin_));
        out.minExact = false;
    }
    if (bytesMax_.size() > maxBoundBytes_) {
        // Raise the last byte that can rise; text raises an ASCII character,
        // so the bound stays valid UTF-8.
        std::string prefix = bytesMax_.substr(0, cutAt(bytesMax_));
        // Example: a max of "abzq" with a bound of 3 gives "abz" and then "ab{", which is above
        // every value starting "abz". In text, every byte of a multibyte character is at least
        // 0x80 and is dropped, so the byte raised is ASCII.
        const std::uint8_t limit = utf8_ ? 0x7F : 0xFF;
        while (!prefix.empty() && static_cast<std::uint8_t>(prefix.back()) >= limit) prefix.pop_back();
        // If every byte of the prefix was at the limit, nothing can be raised, and no max is
        // written.
        out.hasMax = !prefix.empty();
        if (out.hasMax) prefix.back() = static_cast<char>(static_cast<std::uint8_t>(prefix.back()) + 1);
        out.max = std::move(prefix);
        out.maxExact = false;
    }
}

EncodedStatistics Statistics::encode() const {
    EncodedStatistics out;
    out.nullCount = nulls_;
    if (order_ == SortOrder::Float) {
        out.hasNanCount = true;
        out.nanCount = nans_;
    }
    // A chunk of nulls or NaNs only gets counts, with no min or max.
    if (!any_) return out;
    if (order_ == SortOrder::Bytes || order_ == SortOrder::SignedBytes) {
        encodeBytes(out);
        return out;
    }
    out.hasMin = out.hasMax = true;
    out.min = encodeNumber(true);
    out.max = encodeNumber(false);
    out.signedOrder = order_ == SortOrder::Signed;
    return out;
}

}  // namespace parquet
