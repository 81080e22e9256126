/*
 * Packs a row's chosen key column values into a byte string and reads them back. appendRowKey
 * writes each column as a four-byte length and then its bytes, and rowKey walks those pairs in the
 * same order.
 */
#include "export/formats/RowKeys.h"

#include <cstdint>
#include <cstring>

namespace exporter {

void appendRowKey(std::string& to, const char* const* values, const unsigned long* lengths,
                  const std::vector<std::size_t>& positions) {
    for (const std::size_t p : positions) {
        // The length is narrowed to 32 bits and stored in host byte order. rowKey reads it back
        // the same way with memcpy.
        const auto length = static_cast<std::uint32_t>(lengths[p]);
        to.append(reinterpret_cast<const char*>(&length), sizeof length);
        to.append(values[p], length);
    }
}

KeyValue rowKey(std::string_view kept) {
    KeyValue value;
    while (kept.size() >= sizeof(std::uint32_t)) {
        std::uint32_t length = 0;
        std::memcpy(&length, kept.data(), sizeof length);
        kept.remove_prefix(sizeof length);
        value.emplace_back(kept.data(), static_cast<qsizetype>(length));
        kept.remove_prefix(length);
    }
    return value;
}

}  // namespace exporter
