/*
 * Finds num_rows in a Parquet footer by walking the top-level struct's Thrift compact-protocol
 * fields and skipping every other field. CompactReader keeps one cursor and a sticky ok flag. A
 * read past the end, an unknown type or nesting deeper than 32 clears the flag. After that,
 * varints and skips stop early, so footerRows checks the flag once and answers -1.
 */
#include "parquet/Footer.h"

namespace parquet {
namespace {

// Thrift's compact protocol, read only as far as skipping what is not
// wanted. Every read checks the end: a cut or foreign footer gives -1.
class CompactReader {
public:
    CompactReader(const std::uint8_t* data, std::size_t size) : at_(data), end_(data + size) {}

    bool ok() const { return ok_; }

    std::uint8_t byte() {
        if (at_ >= end_) {
            ok_ = false;
            return 0;
        }
        return *at_++;
    }
    std::uint64_t varint() {
        std::uint64_t value = 0;
        // Seven bits per byte, low group first: 0xAC 0x02 is 44 + 2·128 = 300. Ten bytes cover 64
        // bits; a longer run fails.
        for (int shift = 0; shift < 64 && ok_; shift += 7) {
            const std::uint8_t b = byte();
            value |= std::uint64_t(b & 0x7f) << shift;
            if ((b & 0x80) == 0) return value;
        }
        ok_ = false;
        return 0;
    }
    std::int64_t zigzag() {
        const std::uint64_t v = varint();
        // Zigzag undoes the sign folding: 3 becomes -2 and 4 becomes 2.
        return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
    }
    void skipBytes(std::uint64_t n) {
        if (n > std::uint64_t(end_ - at_)) {
            ok_ = false;
            at_ = end_;
            return;
        }
        at_ += n;
    }
    // A field's header: its type (0 at the struct's end) and id.
    std::uint8_t field(int& id) {
        const std::uint8_t header = byte();
        const int type = header & 0x0f;
        if (type == 0) return 0;
        const int delta = header >> 4;
        // A nonzero high nibble adds 1 to 15 to the previous field id; 0 means the full id follows
        // as a zigzag varint.
        id = delta ? id + delta : static_cast<int>(zigzag());
        return static_cast<std::uint8_t>(type);
    }
    void skip(int type, int depth = 0);

private:
    void skipList(int depth) {
        const std::uint8_t header = byte();
        // A size nibble of 15 means the real count follows as a varint.
        std::uint64_t count = header >> 4;
        if (count == 15) count = varint();
        const int element = header & 0x0f;
        // List booleans take a byte each, unlike boolean fields, so types 1 and 2 are skipped as
        // type 3.
        for (std::uint64_t i = 0; i < count && ok_; ++i) skip(element == 1 || element == 2 ? 3 : element, depth + 1);
    }
    void skipMap(int depth) {
        const std::uint64_t count = varint();
        // An empty map carries no key and value type byte.
        if (count == 0) return;
        const std::uint8_t types = byte();
        for (std::uint64_t i = 0; i < count && ok_; ++i) {
            skip(types >> 4, depth + 1);
            skip(types & 0x0f, depth + 1);
        }
    }

    const std::uint8_t* at_;
    const std::uint8_t* end_;
    bool ok_ = true;
};

void CompactReader::skip(int type, int depth) {
    // The flag is set before the check below, so the skip that passes 32 levels returns at once.
    if (depth > 32) ok_ = false;  // nothing Parquet writes nests this deep
    if (!ok_) return;
    switch (type) {
        case 1: case 2: return;  // a boolean field holds its value in its type
        case 3: skipBytes(1); return;
        case 4: case 5: case 6: varint(); return;
        case 7: skipBytes(8); return;
        case 8: skipBytes(varint()); return;
        case 9: case 10: skipList(depth); return;
        case 11: skipMap(depth); return;
        case 12: {
            int id = 0;
            while (ok_)
                if (const std::uint8_t t = field(id); t != 0) skip(t, depth + 1); else return;
            return;
        }
        default: ok_ = false;
    }
}

}  // namespace

long long footerRows(const std::uint8_t* metadata, std::size_t size) {
    CompactReader in(metadata, size);
    int id = 0;
    while (in.ok()) {
        const std::uint8_t type = in.field(id);
        if (type == 0) break;
        // num_rows is field 3 of FileMetaData, an i64, which the compact protocol tags as type 6.
        if (id == 3 && type == 6) {
            const std::int64_t rows = in.zigzag();
            // A value cut off by the end of the bytes gives -1, not a partial number.
            return in.ok() ? rows : -1;
        }
        in.skip(type);
    }
    return -1;
}

}  // namespace parquet
