/*
 * Interns byte strings for a chunk's dictionary. indexOf hashes the bytes and probes an
 * open-addressing table linearly, returning the matching entry's index or appending the bytes to
 * the arena with a new entry of hash, offset and size. The table starts at 1024 slots on first use
 * and doubles once more than half full, rebuilt from the stored hashes without reading the bytes
 * again. appendPage writes the arena in entry order, with 4-byte lengths when asked.
 */
#include "parquet/Dictionary.h"

#include "parquet/AppendBytes.h"
#include "parquet/LittleEndian.h"
#include "parquet/WriteError.h"

#include <cstring>
#include <limits>

namespace parquet {
namespace {

constexpr std::size_t kFirstSlots = 1024;
constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

std::uint64_t mix(std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDull;
    k ^= k >> 33;
    k *= 0xC4CEB9FE1A85EC53ull;
    k ^= k >> 33;
    return k;
}

// Eight bytes at a time: numbers take one step, short strings a few.
std::uint64_t hashBytes(const std::uint8_t* p, std::size_t n) {
    // The length enters the seed, so "a" and "a\0" hash differently even though their zero-padded
    // tail words are equal.
    std::uint64_t h = n * kMultiplier;
    while (n >= 8) {
        std::uint64_t k;
        std::memcpy(&k, p, 8);
        h = (h ^ mix(k)) * kMultiplier;
        p += 8;
        n -= 8;
    }
    if (n > 0) {
        std::uint64_t k = 0;
        std::memcpy(&k, p, n);
        // A tail holds at most 7 bytes, bits 0 to 55, so the length in the top byte never overlaps
        // data.
        h = (h ^ mix(k ^ (std::uint64_t{n} << 56))) * kMultiplier;
    }
    return mix(h);
}

}  // namespace

Dictionary::Dictionary(bool lengthPrefixed) : lengthPrefixed_(lengthPrefixed) {}

std::uint32_t Dictionary::indexOf(const std::uint8_t* data, std::size_t size) {
    if (slots_.empty()) {
        slots_.assign(kFirstSlots, 0);
        mask_ = kFirstSlots - 1;
    }
    const std::uint64_t hash = hashBytes(data, size);
    // The slot count is a power of two, so masking with size minus one wraps the probe.
    for (std::size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
        const std::uint32_t entry = slots_[slot];
        if (entry == 0) {
            // Entries store offsets and sizes as uint32, so the arena must stay within that range.
            if (arena_.size() + size > std::numeric_limits<std::uint32_t>::max())
                throw WriteError("A column chunk's dictionary outgrew 4 GiB");
            const auto index = static_cast<std::uint32_t>(entries_.size());
            entries_.push_back({hash, static_cast<std::uint32_t>(arena_.size()), static_cast<std::uint32_t>(size)});
            appendBytes(arena_, data, size);
            // The slot stores index + 1 because 0 marks an empty slot.
            slots_[slot] = index + 1;
            // The 513th entry in 1024 slots gives 1026 > 1024 and doubles the table to 2048.
            // Keeping it at most half full means every probe reaches an empty slot.
            if (entries_.size() * 2 > slots_.size()) grow();
            return index;
        }
        const Entry& e = entries_[entry - 1];
        // The stored hash is compared first, so most mismatches skip the byte comparison.
        if (e.hash == hash && e.size == size && std::memcmp(arena_.data() + e.offset, data, size) == 0)
            return entry - 1;
    }
}

void Dictionary::grow() {
    slots_.assign(slots_.size() * 2, 0);
    mask_ = slots_.size() - 1;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        std::size_t slot = entries_[i].hash & mask_;
        while (slots_[slot] != 0) slot = (slot + 1) & mask_;
        slots_[slot] = i + 1;
    }
}

std::string_view Dictionary::value(std::uint32_t index) const {
    const Entry& e = entries_[index];
    return {reinterpret_cast<const char*>(arena_.data()) + e.offset, e.size};
}

void Dictionary::appendPage(std::vector<std::uint8_t>& out) const {
    if (!lengthPrefixed_) {
        // Values sit back to back in index order, so without length prefixes the arena already is
        // the PLAIN page.
        out.insert(out.end(), arena_.begin(), arena_.end());
        return;
    }
    out.reserve(out.size() + pageBytes());
    for (const Entry& e : entries_) {
        appendU32(out, e.size);
        out.insert(out.end(), arena_.begin() + e.offset, arena_.begin() + e.offset + e.size);
    }
}

void Dictionary::clear() {
    arena_.clear();
    entries_.clear();
    // The table starts small again: a chunk of many values must not leave a
    // large table to clear for every chunk after it.
    slots_.clear();
    mask_ = 0;
}

void Dictionary::release() {
    clear();
    // clear above has already dropped the table, so shrinking returns all three buffers' memory.
    arena_.shrink_to_fit();
    entries_.shrink_to_fit();
    slots_.shrink_to_fit();
}

}  // namespace parquet
