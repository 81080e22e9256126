#pragma once

namespace db {

// Numbers of the failures this layer raises itself; server and client
// errors carry the library's own numbers (1000 and up).
inline constexpr int kErrConnectionString = 1;
inline constexpr int kErrNotOpen = 2;
inline constexpr int kErrNoCurrentRecord = 3;
inline constexpr int kErrFieldIndex = 4;

}  // namespace db
