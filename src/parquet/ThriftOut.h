#pragma once

#include <thrift/protocol/TCompactProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace parquet {

// The footer's and the page headers' fields, written one by one with
// Thrift's compact protocol into memory. A struct is opened with one of the
// begin calls and closed with the matching end call, which writes its stop.
class ThriftOut {
public:
    using TType = apache::thrift::protocol::TType;

    ThriftOut();

    void i8(std::int16_t id, std::int8_t value);
    void i16(std::int16_t id, std::int16_t value);
    void i32(std::int16_t id, std::int32_t value);
    void i64(std::int16_t id, std::int64_t value);
    void boolean(std::int16_t id, bool value);
    void binary(std::int16_t id, const std::string& value);

    void beginStruct();                      // the outermost struct, or an element of a list
    void endStruct();
    void beginStructField(std::int16_t id);  // a field whose value is a struct
    void endStructField();
    void emptyStructField(std::int16_t id);  // a union member that carries nothing

    void beginList(std::int16_t id, TType element, std::size_t size);
    void endList();
    void element(std::int32_t value);
    void element(const std::string& value);

    void appendTo(std::vector<std::uint8_t>& out);
    std::string take();

private:
    std::shared_ptr<apache::thrift::transport::TMemoryBuffer> buffer_;
    apache::thrift::protocol::TCompactProtocolT<apache::thrift::transport::TMemoryBuffer> protocol_;
};

}  // namespace parquet
