#include "parquet/ValueEncoder.h"

#include "parquet/Hybrid.h"
#include "parquet/LittleEndian.h"

#include <cstring>

namespace parquet {
namespace {

constexpr std::size_t kFirstWeighing = 1024;

}  // namespace

ValueEncoder::ValueEncoder(const ColumnSpec& spec, const WriterOptions& options)
    : dictionaryAllowed_(spec.dictionary && spec.type != PhysicalType::Boolean),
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
        plain_.insert(plain_.end(), bytes, bytes + size);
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
    plain_.insert(plain_.end(), value.begin(), value.end());
}

bool ValueEncoder::pageFull() const {
    if (!useDictionary_) return plain_.size() >= pageBytes_;
    if (dictionary_.pageBytes() >= dictionaryLimit_) return true;
    const auto width = static_cast<std::size_t>(bitWidth(static_cast<std::uint32_t>(dictionary_.size())));
    return indices_.size() * width / 8 >= pageBytes_;
}

// The first page decides: the dictionary and the indices together must
// take less than the same values PLAIN. Mostly distinct values (ids,
// timestamps, long texts) fail here and the chunk goes PLAIN at once.
bool ValueEncoder::dictionaryPays() const {
    const auto width = static_cast<std::size_t>(bitWidth(static_cast<std::uint32_t>(dictionary_.size() - 1)));
    return dictionary_.pageBytes() + (indices_.size() * width + 7) / 8 < plainBytes_;
}

// Mostly distinct values show early: the first page's dictionary is
// weighed after 1024 values, then at every doubling, so that hashing
// values which will go PLAIN anyway stops soon.
void ValueEncoder::releaseMemory() {
    dictionary_.release();
    indices_.shrink_to_fit();
    plain_.shrink_to_fit();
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
    if (!plain_.empty()) firstPage_ = false;
    out.insert(out.end(), plain_.begin(), plain_.end());
    plain_.clear();
    bits_ = 0;
    return format::Encoding::Plain;
}

void ValueEncoder::startChunk() {
    dictionary_.clear();
    indices_.clear();
    plain_.clear();
    plainBytes_ = 0;
    bits_ = 0;
    useDictionary_ = dictionaryAllowed_;
    firstPage_ = true;
    reconsiderAt_ = kFirstWeighing;
    dictionaryPages_ = 0;
}

}  // namespace parquet
