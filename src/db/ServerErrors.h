#pragma once

namespace db {

// The server's error numbers the program acts on, named once.
namespace server {
// "You have an error in your SQL syntax": also a statement the server does
// not know (BACKUP STAGE before MariaDB 10.4).
inline constexpr int kParseError = 1064;
// "Unknown thread id": a connection ended already.
inline constexpr int kUnknownThread = 1094;
// "Lock wait timeout exceeded": a lock another session holds was not
// given within lock_wait_timeout.
inline constexpr int kLockWaitTimeout = 1205;
// "Table ... doesn't exist".
inline constexpr int kNoSuchTable = 1146;
// "Access denied; you need (at least one of) the ... privilege(s)".
inline constexpr int kPrivilegeNeeded = 1227;
// "This command is not supported in the prepared statement protocol yet".
inline constexpr int kNotPreparable = 1295;
}  // namespace server

}  // namespace db
