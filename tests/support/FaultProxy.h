#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

namespace testsupport {

// A TCP proxy on 127.0.0.1 in front of a server port on 127.0.0.1, run on a
// thread of its own, that damages the link the way a network can. A fault
// applies to each connection accepted while it is set, and N counts the
// bytes of that connection's stream from the server, greeting included, so
// "cut at N" is exact and repeats with a fresh connection.
class FaultProxy {
public:
    enum class Fault {
        None,      // pass everything through
        Cut,       // deliver N bytes of the server's stream, then end the connection
        Stall,     // deliver N bytes, then forward nothing either way; the sockets stay open.
                   // With N = 0 the server is never contacted: a listener that never answers
        StripTls,  // clear the TLS capability bit (CLIENT_SSL) in the server's greeting
    };

    explicit FaultProxy(unsigned serverPort, Fault fault = Fault::None, qint64 n = 0);
    ~FaultProxy();  // closes every socket and ends the thread
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    unsigned port() const;
    // For connections accepted from now on.
    void setFault(Fault fault, qint64 n = 0);

    // Totals over all connections, as delivered to the other side.
    qint64 bytesFromServer() const;
    qint64 bytesToServer() const;
    int connections() const;  // accepted so far
    // Wait until that many are accepted, or delivered; false after `timeout`.
    bool waitForConnections(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool waitForBytesFromServer(qint64 n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    bool waitFor(const std::function<bool()>& reached, std::chrono::milliseconds timeout) const;

    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace testsupport
