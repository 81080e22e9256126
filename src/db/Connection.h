#pragma once

#include "db/LinkOptions.h"

#include <QString>
#include <memory>

struct st_mysql;
typedef struct st_mysql MYSQL;

namespace db {

class RecordSet;

// Property values, in the numbering callers know.
inline constexpr int adUseServer = 2;
inline constexpr int adUseClient = 3;  // client-side cursor: exact RecordCount
inline constexpr int adOpenForwardOnly = 0;
inline constexpr int adOpenStatic = 3;

// One connection to a MySQL or MariaDB server. Failures are raised as
// core::Failure carrying the library's error number and message.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int CursorLocation = adUseServer;
    int CommandTimeout = 30;     // seconds per statement read or write
    int ConnectionTimeout = 15;  // seconds to connect
    LinkOptions Link;            // compression and encryption, read by Open

    // Opens with a connection string as BuildConnectionString makes it.
    // SSL modes from required up fail with kErrNotEncrypted unless the link
    // is encrypted.
    void Open(const QString& connectionString);
    // Runs a statement and returns its whole result, on its first row.
    std::unique_ptr<RecordSet> Execute(const QString& statement);
    void Close();

    bool isOpen() const { return handle_ != nullptr; }
    // The TLS cipher in use, or empty when the link is not encrypted.
    QString cipher() const;
    MYSQL* handle() const;

    // Throws the library's current error for this connection.
    [[noreturn]] void raise() const;

private:
    MYSQL* handle_ = nullptr;
};

}  // namespace db
