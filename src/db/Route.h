#pragma once

#include "db/LinkOptions.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>

struct sockaddr;

namespace db {

// An IPv4 or IPv6 address, or none.
class IpAddress {
public:
    IpAddress() = default;
    // An address literal ("192.0.2.1", "2001:db8::1", "fe80::1%eth0");
    // anything else is none.
    static IpAddress parse(const QString& text);
    // An AF_INET or AF_INET6 socket address; none for other families.
    static IpAddress fromSocketAddress(const sockaddr* address);

    bool isNull() const { return family_ == 0; }
    bool isV4() const { return family_ == 4; }
    // The address as it is written, with the IPv6 scope when there is one.
    QString toString() const;
    // IPv4 written as IPv6 (::ffff:a.b.c.d) as IPv4; any other as it is.
    IpAddress unmapped() const;
    // Whether the first `bits` bits are those of `network`, of the same family.
    bool isIn(const IpAddress& network, int bits) const;
    // The same address, whatever the IPv6 scope.
    bool sameAddress(const IpAddress& other) const { return family_ == other.family_ && bytes_ == other.bytes_; }

    bool operator==(const IpAddress&) const = default;

private:
    int family_ = 0;  // 4, 6, or 0 for none
    std::array<std::uint8_t, 16> bytes_{};
    std::uint32_t scope_ = 0;  // IPv6 interface index
};

// The addresses of this machine's interfaces that are up.
QList<IpAddress> ownAddresses();

// What a host name resolves to, in the resolver's order, each once; none
// when it does not resolve.
QList<IpAddress> resolve(const QString& host);

// Whether a server at this address is close enough that compressing the
// protocol costs more than it saves: an address of this machine (loopback,
// the unspecified address, or one of `ownAddresses`) or of a private range
// (RFC 1918, shared 100.64/10, link-local, IPv6 unique-local fc00::/7 and
// link-local fe80::/10). IPv4 written as IPv6 (::ffff:a.b.c.d) counts as IPv4.
bool isNearAddress(const IpAddress& address, const QList<IpAddress>& ownAddresses);

// One way to reach the server: the host the library is given, whether the
// protocol is compressed on it, and for the local Unix socket its path.
struct Route {
    QString host;
    bool compress = false;
    QString socket{};  // empty: TCP

    bool operator==(const Route&) const = default;
};

// The Unix socket the library connects to for "localhost" when none is
// named, and the port it connects to when none is given: $MYSQL_UNIX_PORT
// and $MYSQL_TCP_PORT, else its own defaults.
QString defaultSocketPath();
unsigned defaultPort();

// The routes to try, in order, for a server host name as typed. "localhost"
// (or no name) is the local socket (link.socket, else the library's), and
// then 127.0.0.1 for a server reachable only over TCP; Protocol::Socket
// leaves out 127.0.0.1, Protocol::Tcp the socket. Other names are reached
// over TCP whatever the protocol says, as the clients reach them. With
// Compression::Auto every address the name resolves to is a route of its
// own, decided by its own distance, so the decision holds for the address
// actually connected to; verify-identity must hand the library the name
// (its certificate check uses it), and then the name compresses only when
// all its addresses are far. A name that resolves to nothing is handed on
// as typed, uncompressed, for the library to report.
QList<Route> planRoutes(const QString& server, const LinkOptions& link, const QList<IpAddress>& resolved,
                        const QList<IpAddress>& ownAddresses);

// planRoutes with the name resolved once, here, and this machine's addresses.
QList<Route> routesTo(const QString& server, const LinkOptions& link);

}  // namespace db
