#pragma once

#include "core/Failure.h"

#include <system_error>

namespace db {

// What the database layer refuses itself; server and client errors carry
// the library's own numbers (core::serverError).
enum class AccessError {
    NotOpen = 1,      // a connection or result used while closed
    AlreadyOpen,      // a connection opened twice
    NoCurrentRecord,  // a move past the last row
    NoSuchField,      // a column index outside the result
    NotEncrypted,     // encryption required, and the link is plain
};
std::error_code make_error_code(AccessError e) noexcept;

// What NotOpen says when a connection or result is used while closed.
inline constexpr const char* kClosedText = "Operation is not allowed when the object is closed.";

[[noreturn]] void raiseClosed();

}  // namespace db

template <>
struct std::is_error_code_enum<db::AccessError> : std::true_type {};
