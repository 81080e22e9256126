#pragma once

#include "db/ConnectionParams.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

struct st_mysql;
typedef struct st_mysql MYSQL;

namespace db {

class Interrupt;
class RecordSet;

// One connection to a MySQL or MariaDB server. Failures are raised as
// core::Failure carrying the library's error number and message. Its waits
// end early when the opening thread's db::Interrupt is set.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // SSL modes from required up fail with AccessError::NotEncrypted unless the link
    // is encrypted.
    void open(const ConnectionParams& params);
    // Runs a statement and returns its whole result, on its first row.
    std::unique_ptr<RecordSet> Execute(const QString& statement);
    void Close();

    bool isOpen() const { return handle_ != nullptr; }
    // The TLS cipher in use, or empty when the link is not encrypted.
    QString cipher() const;
    // The server's id for this connection, as KILL takes it.
    unsigned long threadId() const;
    MYSQL* handle() const;

    // Sends a statement without waiting for its answer, so several go in
    // one round trip; RecordSet::openSent and skipSent read the answers in
    // the order they were sent.
    void send(const QString& statement);
    // Reads the answer of the next statement sent and drops it; throws its
    // failure.
    void skipSent();

    // Throws the library's current error for this connection.
    [[noreturn]] void raise() const;

private:
    MYSQL* handle_ = nullptr;
    Interrupt* interrupt_ = nullptr;  // the opening thread's, if any
    int socket_ = -1;
};

// Opens a connection of its own with the login of `params` and ends the
// connections `threadIds` on the server, with the statements they run
// (KILL CONNECTION: unlike KILL QUERY it also ends a statement blocked
// writing to a client that reads no more); one already gone is no
// failure. It runs after a cancel, so no cancel cuts it short, nor a
// signal to the calling thread (held until it returns): it waits no longer
// than kEndConnectionsTimeout seconds, or the parameters' timeouts when
// shorter. Throws core::Failure when it cannot.
inline constexpr int kEndConnectionsTimeout = 15;
void endConnections(const ConnectionParams& params, const std::vector<unsigned long>& threadIds);

}  // namespace db
