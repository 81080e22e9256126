/*
 * Writes Thrift compact-protocol bytes into a memory buffer one field at a time, building structs
 * by hand from field ids. Each scalar writer wraps its value in a field header carrying the given
 * id. Names are passed empty, since the compact protocol writes ids, not names. The protocol
 * tracks the last field id of each open struct, so every begin must be closed by its matching end
 * before the enclosing struct's fields go on.
 */
#include "parquet/ThriftOut.h"

namespace parquet {

using apache::thrift::protocol::T_BOOL;
using apache::thrift::protocol::T_BYTE;
using apache::thrift::protocol::T_I16;
using apache::thrift::protocol::T_I32;
using apache::thrift::protocol::T_I64;
using apache::thrift::protocol::T_LIST;
using apache::thrift::protocol::T_STRING;
using apache::thrift::protocol::T_STRUCT;

// buffer_ is declared before protocol_, so it already exists when the protocol is built on it.
ThriftOut::ThriftOut()
    : buffer_(std::make_shared<apache::thrift::transport::TMemoryBuffer>()), protocol_(buffer_) {}

void ThriftOut::i8(std::int16_t id, std::int8_t value) {
    protocol_.writeFieldBegin("", T_BYTE, id);
    protocol_.writeByte(value);
    protocol_.writeFieldEnd();
}

void ThriftOut::i16(std::int16_t id, std::int16_t value) {
    protocol_.writeFieldBegin("", T_I16, id);
    protocol_.writeI16(value);
    protocol_.writeFieldEnd();
}

void ThriftOut::i32(std::int16_t id, std::int32_t value) {
    protocol_.writeFieldBegin("", T_I32, id);
    protocol_.writeI32(value);
    protocol_.writeFieldEnd();
}

void ThriftOut::i64(std::int16_t id, std::int64_t value) {
    protocol_.writeFieldBegin("", T_I64, id);
    protocol_.writeI64(value);
    protocol_.writeFieldEnd();
}

void ThriftOut::boolean(std::int16_t id, bool value) {
    // In the compact protocol a bool field's value is folded into its field header, which is held
    // back until writeBool.
    protocol_.writeFieldBegin("", T_BOOL, id);
    protocol_.writeBool(value);
    protocol_.writeFieldEnd();
}

void ThriftOut::binary(std::int16_t id, const std::string& value) {
    protocol_.writeFieldBegin("", T_STRING, id);
    protocol_.writeBinary(value);
    protocol_.writeFieldEnd();
}

void ThriftOut::beginStruct() { protocol_.writeStructBegin(""); }

void ThriftOut::endStruct() {
    // The stop byte ends the struct's fields; without it a reader would run on into the following
    // bytes.
    protocol_.writeFieldStop();
    protocol_.writeStructEnd();
}

void ThriftOut::beginStructField(std::int16_t id) {
    protocol_.writeFieldBegin("", T_STRUCT, id);
    protocol_.writeStructBegin("");
}

void ThriftOut::endStructField() {
    endStruct();
    protocol_.writeFieldEnd();
}

// Writes only the field header and a stop, which is enough to mark which union member is set.
void ThriftOut::emptyStructField(std::int16_t id) {
    beginStructField(id);
    endStructField();
}

void ThriftOut::beginList(std::int16_t id, TType element, std::size_t size) {
    protocol_.writeFieldBegin("", T_LIST, id);
    // The size is narrowed to 32 bits for the list header.
    protocol_.writeListBegin(element, static_cast<std::uint32_t>(size));
}

void ThriftOut::endList() {
    protocol_.writeListEnd();
    protocol_.writeFieldEnd();
}

// List elements are bare values with no field header, typed by the element type given to
// beginList.
void ThriftOut::element(std::int32_t value) { protocol_.writeI32(value); }

void ThriftOut::element(const std::string& value) { protocol_.writeBinary(value); }

void ThriftOut::appendTo(std::vector<std::uint8_t>& out) {
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    buffer_->getBuffer(&data, &size);
    // Copies the bytes written so far onto the end of out.
    out.insert(out.end(), data, data + size);
}

std::string ThriftOut::take() { return buffer_->getBufferAsString(); }

}  // namespace parquet
