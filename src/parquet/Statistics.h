#pragma once

#include "parquet/Metadata.h"
#include "parquet/Schema.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace parquet {

// How a column's values compare for its min and max: as its logical type
// orders them, which is not always its physical type's order.
enum class SortOrder {
    Signed,        // signed integers, dates, times, decimals in INT32/INT64
    Unsigned,      // unsigned integers, booleans
    Float,         // NaN left out
    Bytes,         // unsigned byte by byte: text, JSON, raw bytes
    SignedBytes,   // big-endian two's complement: decimals in byte arrays
};

SortOrder sortOrderOf(const ColumnSpec& spec);

// Null count and min/max of a page or column chunk while its values come.
class Statistics {
public:
    Statistics(const ColumnSpec& spec, std::size_t maxBoundBytes);

    void addNull() { ++nulls_; }
    void addSigned(std::int64_t v) {
        if (!any_ || v < signedMin_) signedMin_ = v;
        if (!any_ || v > signedMax_) signedMax_ = v;
        any_ = true;
    }
    void addUnsigned(std::uint64_t v) {
        if (!any_ || v < unsignedMin_) unsignedMin_ = v;
        if (!any_ || v > unsignedMax_) unsignedMax_ = v;
        any_ = true;
    }
    void addFloat(double v) {
        if (std::isnan(v)) {
            ++nans_;
            return;
        }
        if (!any_ || v < floatMin_) floatMin_ = v;
        if (!any_ || v > floatMax_) floatMax_ = v;
        any_ = true;
    }
    void addBytes(const std::uint8_t* data, std::size_t size);

    void merge(const Statistics& other);
    void reset();

    // Min and max PLAIN-encoded. Byte arrays longer than the bound are cut
    // to a shorter min below and a shorter max above every value.
    EncodedStatistics encode() const;

private:
    bool less(const std::uint8_t* a, std::size_t an, const std::string& b) const;
    bool greater(const std::uint8_t* a, std::size_t an, const std::string& b) const;
    void encodeBytes(EncodedStatistics& out) const;
    std::string encodeNumber(bool min) const;

    SortOrder order_;
    PhysicalType type_;
    bool utf8_;
    std::size_t maxBoundBytes_;
    std::int64_t nulls_ = 0;
    std::int64_t nans_ = 0;
    bool any_ = false;
    std::int64_t signedMin_ = 0, signedMax_ = 0;
    std::uint64_t unsignedMin_ = 0, unsignedMax_ = 0;
    double floatMin_ = 0, floatMax_ = 0;
    std::string bytesMin_, bytesMax_;
};

}  // namespace parquet
