#pragma once

#include "core/Failure.h"

#include <QList>
#include <QString>

#include <optional>

namespace db {

struct Route;

// One way a connection was tried and what stopped it there, in words.
struct ConnectAttempt {
    QString route;  // "127.0.0.1 port 3307", "the socket /run/mysqld/mysqld.sock"
    QString cause;  // "connection refused", "no such host", "timed out", "no such socket", ...

    bool operator==(const ConnectAttempt&) const = default;
};

// A connection that reached no server. Its number and description are the
// library's own, as for every failure (the wizard shows them as they are);
// beside them it keeps each way tried, in order, and why it failed.
class ConnectFailure : public core::Failure {
public:
    ConnectFailure(const core::Failure& last, QList<ConnectAttempt> attempts);

    const QList<ConnectAttempt>& attempts() const { return attempts_; }

private:
    QList<ConnectAttempt> attempts_;
};

// One line for the command-line tool. For a ConnectFailure it names each
// way tried and its cause: "Cannot connect to 127.0.0.1 port 3307:
// connection refused." (and "; nor to ..." for the next); any other
// failure says its own description.
QString describeConnectFailure(const core::Failure& failure);

// How a failed attempt on `route` reads, from the library's failure and
// the error the connection's waits saw (0 for none): nullopt when the
// failure is not one of reaching the server (the server answered, and
// said no). `port` is the one asked for, 0 for the default.
std::optional<ConnectAttempt> connectAttempt(const Route& route, unsigned port, const core::Failure& failure,
                                             int waitError);

}  // namespace db
