#include "parquet/ValueEncoder.h"

#include "parquet/AppendBytes.h"
#include "parquet/Hybrid.h"
#include "parquet/LittleEndian.h"
#include "parquet/PageEncodings.h"

#include <algorithm>
#include <cstring>

namespace parquet {
namespace {

constexpr std::size_t kFirstWeighing = 1024;

std::size_t numberWidth(PhysicalType type) {
    switch (type) {
    case PhysicalType::Int32:
    case PhysicalType::Float: return 4;
    case PhysicalType::Int64:
    case PhysicalType::Double: return 8;
    default: return 0;
    }
}

}  // namespace

ValueEncoder::ValueEncoder(const ColumnSpec& spec, const WriterOptions& options)
    : choice_(encodingChoice(spec, options)),
      width_(numberWidth(spec.type)),
      lengthPrefixed_(spec.type == PhysicalType::ByteArray),
      pageBytes_(options.pageBytes),
      dictionaryLimit_(options.dictionaryBytes),
      dictionary_(lengthPrefixed_) {
    startChunk();
}

void ValueEncoder::addBool(bool value) {
    if (bits_ % 8 == 0) plain_.push_back(0);
    plain_.back() |= static_cast<std::uint8_t>(value) << (bits_ % 8);
    ++bits_;
}

void ValueEncoder::addFixed(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (useDictionary_) {
        indices_.push_back(dictionary_.indexOf(bytes, size));
        plainBytes_ += size;
        if (indices_.size() == reconsiderAt_) reconsider();
    } else {
        appendBytes(plain_, bytes, size);
    }
}

void ValueEncoder::addByteArray(const std::uint8_t* data, std::size_t size) {
    if (useDictionary_) {
        indices_.push_back(dictionary_.indexOf(data, size));
        plainBytes_ += 4 + size;
        if (indices_.size() == reconsiderAt_) reconsider();
    } else {
        appendPlain({reinterpret_cast<const char*>(data), size});
    }
}

void ValueEncoder::appendPlain(std::string_view value) {
    if (lengthPrefixed_) appendU32(plain_, static_cast<std::uint32_t>(value.size()));
    appendBytes(plain_, value.data(), value.size());
}

bool ValueEncoder::pageFull() const {
    if (!useDictionary_) return plain_.size() >= pageBytes_;
    if (dictionary_.pageBytes() >= dictionaryLimit_) return true;
    const auto width = static_cast<std::size_t>(bitWidth(static_cast<std::uint32_t>(dictionary_.size())));
    return indices_.size() * width / 8 >= pageBytes_;
}

// The first page decides: the dictionary and the indices together must
// take less than the same values in the chunk's other encoding. Mostly
// distinct values (ids, timestamps, long texts) fail here and the chunk
// goes the other way at once.
bool ValueEncoder::dictionaryPays() {
    if (choice_.keepDictionary) return true;
    const auto width = static_cast<std::size_t>(bitWidth(static_cast<std::uint32_t>(dictionary_.size() - 1)));
    return dictionary_.pageBytes() + (indices_.size() * width + 7) / 8 < otherBytes();
}

// What the indexed values would take without the dictionary: PLAIN's
// bytes, less the lengths that DELTA_LENGTH_BYTE_ARRAY packs; for numbers
// that may be delta-encoded the fewer of PLAIN's and the deltas' bytes,
// which then become the chunk's other encoding.
std::size_t ValueEncoder::otherBytes() {
    if (values_ == format::Encoding::DeltaLengthByteArray)
        return plainBytes_ - 4 * indices_.size() + deltaBytes(true);
    if (!choice_.weighDelta) return plainBytes_;
    const std::size_t delta = deltaBytes(false);
    values_ = delta < plainBytes_ ? format::Encoding::DeltaBinaryPacked : format::Encoding::Plain;
    weighed_ = true;
    return std::min(delta, plainBytes_);
}

// The bytes of the indexed values, or of their lengths, delta-encoded.
std::size_t ValueEncoder::deltaBytes(bool lengths) {
    scratch_.clear();
    for (std::uint32_t index : indices_) {
        const std::string_view v = dictionary_.value(index);
        if (lengths)
            appendU32(scratch_, static_cast<std::uint32_t>(v.size()));
        else
            appendBytes(scratch_, v.data(), v.size());
    }
    const std::size_t width = lengths ? 4 : width_;
    estimate_.clear();
    appendDeltaBinaryPacked(scratch_.data(), scratch_.size() / width, width, estimate_);
    return estimate_.size();
}

// Mostly distinct values show early: the first page's dictionary is
// weighed after 1024 values, then at every doubling, so that hashing
// values which will go PLAIN anyway stops soon.
void ValueEncoder::releaseMemory() {
    dictionary_.release();
    indices_.shrink_to_fit();
    plain_.shrink_to_fit();
    scratch_ = {};
    estimate_ = {};
}

void ValueEncoder::reconsider() {
    if (!firstPage_) return;
    if (dictionaryPays())
        reconsiderAt_ *= 2;
    else
        dropDictionary();
}

void ValueEncoder::dropDictionary() {
    for (std::uint32_t index : indices_) appendPlain(dictionary_.value(index));
    indices_.clear();
    dictionary_.clear();
    useDictionary_ = false;
}

format::Encoding ValueEncoder::finishPage(std::vector<std::uint8_t>& out) {
    // A page of nulls only has no values, and says nothing about the
    // dictionary.
    if (useDictionary_ && !indices_.empty() && firstPage_ && !dictionaryPays()) dropDictionary();
    if (useDictionary_ && !indices_.empty()) {
        const int width = bitWidth(static_cast<std::uint32_t>(dictionary_.size() - 1));
        out.push_back(static_cast<std::uint8_t>(width));
        appendHybrid(indices_.data(), indices_.size(), width, out);
        indices_.clear();
        plainBytes_ = 0;
        firstPage_ = false;
        ++dictionaryPages_;
        if (dictionary_.pageBytes() >= dictionaryLimit_) useDictionary_ = false;
        return format::Encoding::RleDictionary;
    }
    if (plain_.empty()) return format::Encoding::Plain;   // nulls only, or no values
    firstPage_ = false;
    const format::Encoding encoding = appendValues(out);
    plain_.clear();
    bits_ = 0;
    return encoding;
}

format::Encoding ValueEncoder::appendValues(std::vector<std::uint8_t>& out) {
    if (choice_.weighDelta && !weighed_) return appendWeighed(out);
    switch (values_) {
    case format::Encoding::DeltaBinaryPacked:
        appendDeltaBinaryPacked(plain_.data(), plain_.size() / width_, width_, out);
        break;
    case format::Encoding::ByteStreamSplit:
        appendByteStreamSplit(plain_.data(), plain_.size() / width_, width_, out);
        break;
    case format::Encoding::DeltaLengthByteArray:
        appendDeltaLengthByteArray(plain_.data(), plain_.size(), out, scratch_);
        break;
    default: out.insert(out.end(), plain_.begin(), plain_.end()); break;
    }
    return values_;
}

// A chunk of numbers without a dictionary: its first page's values, delta
// encoded, decide between the deltas and PLAIN for the whole chunk.
format::Encoding ValueEncoder::appendWeighed(std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    appendDeltaBinaryPacked(plain_.data(), plain_.size() / width_, width_, out);
    weighed_ = true;
    values_ = format::Encoding::DeltaBinaryPacked;
    if (out.size() - start < plain_.size()) return values_;
    out.resize(start);
    out.insert(out.end(), plain_.begin(), plain_.end());
    values_ = format::Encoding::Plain;
    return values_;
}

void ValueEncoder::startChunk() {
    dictionary_.clear();
    indices_.clear();
    plain_.clear();
    plainBytes_ = 0;
    bits_ = 0;
    useDictionary_ = choice_.tryDictionary;
    values_ = choice_.values;
    weighed_ = false;
    firstPage_ = true;
    reconsiderAt_ = kFirstWeighing;
    dictionaryPages_ = 0;
}

}  // namespace parquet
