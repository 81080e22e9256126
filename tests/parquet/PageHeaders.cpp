/*
 * Walks the pages of a column chunk straight from the file bytes, decoding each page header with
 * Thrift's compact protocol and stepping over its body by the compressed size. readStruct is the
 * generic field loop; the page, nested page and statistics readers each pick out the field ids
 * they need and let the rest be skipped. pagesOfOnlyChunk works out the chunk's byte range for a
 * file of one column and one row group and hands it to pageHeaders.
 */
#include "PageHeaders.h"

#include <thrift/protocol/TCompactProtocol.h>
#include <thrift/protocol/TProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <cstring>
#include <memory>

namespace parquettest {
namespace {

using apache::thrift::protocol::TType;
using Protocol = apache::thrift::protocol::TCompactProtocolT<apache::thrift::transport::TMemoryBuffer>;

// Reads the fields of one struct, handing each to `field`, which returns
// false for those it does not read (they are skipped).
template <typename Field>
void readStruct(Protocol& in, Field field) {
    std::string name;
    in.readStructBegin(name);
    for (;;) {
        TType type;
        std::int16_t id;
        in.readFieldBegin(name, type, id);
        // T_STOP ends the struct; an id the callback turns down is skipped by its type, so the
        // next field header is read from the right byte.
        if (type == apache::thrift::protocol::T_STOP) break;
        if (!field(id)) apache::thrift::protocol::skip(in, type);
        in.readFieldEnd();
    }
    in.readStructEnd();
}

void readStatistics(Protocol& in, PageHeaderSeen& page) {
    readStruct(in, [&](std::int16_t id) {
        std::int64_t n = 0;
        std::string bytes;
        switch (id) {
        // Ids 3, 5 and 6 fill nullCount, max and min; absent ones stay nullopt.
        case 3: in.readI64(n); page.nullCount = n; return true;
        case 5: in.readBinary(bytes); page.max = bytes; return true;
        case 6: in.readBinary(bytes); page.min = bytes; return true;
        default: return false;
        }
    });
}

void readPageOf(Protocol& in, PageHeaderSeen& page) {
    readStruct(in, [&](std::int16_t id) {
        switch (id) {
        case 1: in.readI32(page.numValues); return true;
        case 2: in.readI32(page.encoding); return true;
        case 5: readStatistics(in, page); return true;
        default: return false;
        }
    });
}

}  // namespace

std::vector<PageHeaderSeen> pageHeaders(const std::string& file, std::int64_t offset, std::int64_t size) {
    std::vector<PageHeaderSeen> pages;
    const std::int64_t end = offset + size;
    while (offset < end) {
        // A fresh buffer per page starts at the page's offset and reaches the chunk's end, so its
        // unread count afterwards shows how many bytes the header took.
        auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>(
            reinterpret_cast<std::uint8_t*>(const_cast<char*>(file.data() + offset)),
            static_cast<std::uint32_t>(end - offset));
        Protocol in(buffer);
        PageHeaderSeen page;
        readStruct(in, [&](std::int16_t id) {
            switch (id) {
            case 1: in.readI32(page.type); return true;
            case 2: in.readI32(page.uncompressedSize); return true;
            case 3: in.readI32(page.compressedSize); return true;
            case 5:
            // Ids 5 and 7 both hold a nested struct read by readPageOf, so numValues and encoding
            // come from whichever of the two is present.
            case 7: readPageOf(in, page); return true;
            default: return false;
            }
        });
        // Consumed bytes are the buffer length minus the unread bytes: a 600-byte remainder with
        // 580 left unread gives a 20-byte header.
        page.headerSize = static_cast<std::int32_t>(end - offset - buffer->available_read());
        // The body follows its header, so a 20-byte header and a 100-byte body put the next header
        // 120 bytes on; the loop ends once offset reaches the chunk's end.
        offset += page.headerSize + page.compressedSize;
        pages.push_back(page);
    }
    return pages;
}

std::vector<PageHeaderSeen> pagesOfOnlyChunk(const std::string& file) {
    std::uint32_t footer = 0;
    // The footer length is the four bytes just before the closing four-byte magic.
    std::memcpy(&footer, file.data() + file.size() - 8, 4);
    // Pages start after the leading 4 bytes and end where the footer starts: a 1000-byte file with
    // a 200-byte footer gives 1000-8-200-4 = 788 bytes, running from 4 to 792.
    return pageHeaders(file, 4, static_cast<std::int64_t>(file.size()) - 8 - footer - 4);
}

}  // namespace parquettest
