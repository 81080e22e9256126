#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace parquet {

// The bytes of a page's values as they are gathered, appended to for every
// value: std::vector's insert and resize cost several times the copy on
// such short runs (a range insert's general code, zeroing before the copy).
class ValueBytes {
public:
    void append(const void* data, std::size_t size) {
        if (capacity_ - size_ < size) grow(size);
        if (size > 0) std::memcpy(bytes_.get() + size_, data, size);
        size_ += size;
    }
    void push_back(std::uint8_t byte) { append(&byte, 1); }
    std::uint8_t& back() { return bytes_[size_ - 1]; }

    const std::uint8_t* data() const { return bytes_.get(); }
    const std::uint8_t* begin() const { return bytes_.get(); }
    const std::uint8_t* end() const { return bytes_.get() + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    // Keeps no more memory than the bytes held take.
    void shrink_to_fit() {
        if (capacity_ == size_) return;
        std::unique_ptr<std::uint8_t[]> bytes(size_ > 0 ? new std::uint8_t[size_] : nullptr);
        if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
        bytes_ = std::move(bytes);
        capacity_ = size_;
    }

private:
    void grow(std::size_t more) {
        std::size_t capacity = capacity_ < 256 ? 256 : capacity_ * 2;
        while (capacity - size_ < more) capacity *= 2;
        std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[capacity]);
        if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
        bytes_ = std::move(bytes);
        capacity_ = capacity;
    }

    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

inline void appendBytes(ValueBytes& out, const void* data, std::size_t size) { out.append(data, size); }

// The same onto a vector of bytes.
inline void appendBytes(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

}  // namespace parquet
