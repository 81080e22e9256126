#pragma once

#include "core/Failure.h"

namespace db {

// Numbers of the failures this layer raises itself; server and client
// errors carry the library's own numbers (1000 and up).
inline constexpr int kErrConnectionString = 1;
inline constexpr int kErrNotOpen = 2;
inline constexpr int kErrNoCurrentRecord = 3;
inline constexpr int kErrFieldIndex = 4;
inline constexpr int kErrLinkOptions = 5;   // link options that cannot work, such as a missing authority file
inline constexpr int kErrNotEncrypted = 6;  // encryption required, and the link is plain
inline constexpr int kErrCancelled = 7;     // the work was interrupted on purpose
inline constexpr int kErrResultShape = 8;   // a statement that returned no rows, or other columns than asked for

// What kErrNotOpen says when a connection or result is used while closed.
inline constexpr const char* kClosedText = "Operation is not allowed when the object is closed.";

inline constexpr const char* kCancelledText = "Cancelled.";

[[noreturn]] inline void raiseClosed() { throw core::Failure(kErrNotOpen, QLatin1String(kClosedText)); }

}  // namespace db
