/*
 * Decides how to reach a database server. planRoutes turns a host name, the link options and the
 * addresses the name resolved to into an ordered list of Route values, each with a host, a
 * compression choice and, for the local socket, its path. Distance is judged by isNearAddress
 * against loopback, the unspecified addresses, a fixed table of private ranges and this machine's
 * interface addresses. routesTo gathers these inputs, resolving the name once and listing the
 * interfaces only when some address is not already near. IpAddress keeps raw bytes in network
 * order plus an IPv6 scope.
 */
#include "db/Route.h"

#include <mysql.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace db {
namespace {

// The name the client library takes to mean the local socket rather than TCP.
const char* const kLocalSocketHost = "localhost";
const char* const kLoopbackHost = "127.0.0.1";

// A network prefix: an address and the number of its leading bits that must match.
struct Range {
    IpAddress network;
    int bits;
};

const QList<Range>& privateRanges() {
    // Built once on first use; parse does a numeric-only lookup, so no name service is queried.
    static const QList<Range> ranges{
        {IpAddress::parse(QStringLiteral("10.0.0.0")), 8},   {IpAddress::parse(QStringLiteral("172.16.0.0")), 12},
        {IpAddress::parse(QStringLiteral("192.168.0.0")), 16}, {IpAddress::parse(QStringLiteral("100.64.0.0")), 10},
        {IpAddress::parse(QStringLiteral("169.254.0.0")), 16}, {IpAddress::parse(QStringLiteral("fc00::")), 7},
        {IpAddress::parse(QStringLiteral("fe80::")), 10},
    };
    return ranges;
}

// What getaddrinfo gives for a name, as addresses; `flags` as its hints take them.
QList<IpAddress> lookUp(const QString& host, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    // An empty name is refused before getaddrinfo, and a lookup failure gives an empty list rather
    // than an error.
    if (host.isEmpty() || ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0) return {};
    // Owns the list so that it is freed on every return.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    QList<IpAddress> addresses;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const IpAddress address = IpAddress::fromSocketAddress(a->ai_addr);
        // Keeps the first of any repeated address, in resolver order.
        if (!address.isNull() && !addresses.contains(address)) addresses << address;
    }
    return addresses;
}

}  // namespace

// Because the lookup is numeric-only, a host name is not resolved and yields a null address, so
// only a literal parses.
IpAddress IpAddress::parse(const QString& text) {
    const QList<IpAddress> literal = lookUp(text, AI_NUMERICHOST);
    return literal.isEmpty() ? IpAddress() : literal.front();
}

IpAddress IpAddress::fromSocketAddress(const sockaddr* address) {
    IpAddress a;
    if (address == nullptr) return a;
    if (address->sa_family == AF_INET) {
        a.family_ = 4;
        // The bytes stay in network order, as in the socket address; isIn and toString rely on
        // that.
        std::memcpy(a.bytes_.data(), &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, 4);
    } else if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        a.family_ = 6;
        std::memcpy(a.bytes_.data(), &v6->sin6_addr, 16);
        // scope_ stays 0 for IPv4 and for IPv6 without an interface.
        a.scope_ = v6->sin6_scope_id;
    }
    return a;
}

QString IpAddress::toString() const {
    if (isNull()) return QString();
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(isV4() ? AF_INET : AF_INET6, bytes_.data(), text, sizeof text);
    QString s = QString::fromLatin1(text);
    // The scope is appended as %name, or as %number when the index has no interface name, e.g.
    // fe80::1%eth0 or fe80::1%3.
    if (scope_ != 0) {
        char name[IF_NAMESIZE] = {};
        s += QLatin1Char('%') +
             (::if_indextoname(scope_, name) ? QString::fromLatin1(name) : QString::number(scope_));
    }
    return s;
}

IpAddress IpAddress::unmapped() const {
    static constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    // Only the ::ffff:0:0/96 form is converted; the IPv4 result carries no scope.
    if (family_ != 6 || std::memcmp(bytes_.data(), kMappedPrefix, sizeof kMappedPrefix) != 0) return *this;
    IpAddress v4;
    v4.family_ = 4;
    std::copy(bytes_.begin() + 12, bytes_.end(), v4.bytes_.begin());
    return v4;
}

bool IpAddress::isIn(const IpAddress& network, int bits) const {
    if (family_ != network.family_) return false;
    const int whole = bits / 8;
    if (!std::equal(bytes_.begin(), bytes_.begin() + whole, network.bytes_.begin())) return false;
    const int rest = bits % 8;
    if (rest == 0) return true;
    const std::uint8_t mask = std::uint8_t(0xff << (8 - rest));
    return (bytes_[whole] & mask) == (network.bytes_[whole] & mask);
}

QList<IpAddress> ownAddresses() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);
    QList<IpAddress> own;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // Interfaces that are down are skipped, and entries with no address or a non-IP family
        // come out null and are skipped too.
        if ((i->ifa_flags & IFF_UP) == 0) continue;
        const IpAddress a = IpAddress::fromSocketAddress(i->ifa_addr);
        if (!a.isNull() && !own.contains(a)) own << a;
    }
    return own;
}

QList<IpAddress> resolve(const QString& host) { return lookUp(host, 0); }

bool isNearAddress(const IpAddress& address, const QList<IpAddress>& ownAddresses) {
    const IpAddress a = address.unmapped();
    if (a.isNull()) return false;
    static const IpAddress loopback4 = IpAddress::parse(QStringLiteral("127.0.0.0"));
    static const IpAddress loopback6 = IpAddress::parse(QStringLiteral("::1"));
    static const IpAddress any4 = IpAddress::parse(QStringLiteral("0.0.0.0"));
    static const IpAddress any6 = IpAddress::parse(QStringLiteral("::"));
    if (a.isIn(loopback4, 8) || a.isIn(loopback6, 128) || a.isIn(any4, 32) || a.isIn(any6, 128)) return true;
    const auto& ranges = privateRanges();
    if (std::any_of(ranges.begin(), ranges.end(), [&](const Range& r) { return a.isIn(r.network, r.bits); }))
        return true;
    return std::any_of(ownAddresses.begin(), ownAddresses.end(),
                       [&](const IpAddress& own) { return own.unmapped().sameAddress(a); });
}

QString defaultSocketPath() {
    const QString fromEnvironment = qEnvironmentVariable("MYSQL_UNIX_PORT");
    // The environment variable wins when it is set and not empty; otherwise the library's built-in
    // path.
    return fromEnvironment.isEmpty() ? QStringLiteral(MARIADB_UNIX_ADDR) : fromEnvironment;
}

unsigned defaultPort() {
    // A set MYSQL_TCP_PORT comes first, then the services entry for mysql, then the library
    // default; s_port is in network order, hence ntohs.
    if (const char* fromEnvironment = std::getenv("MYSQL_TCP_PORT")) return unsigned(std::atoi(fromEnvironment));
    const servent* service = ::getservbyname("mysql", "tcp");
    return service != nullptr ? ntohs(std::uint16_t(service->s_port)) : MARIADB_PORT;
}

QList<Route> planRoutes(const QString& server, const LinkOptions& link, const QList<IpAddress>& resolved,
                        const QList<IpAddress>& ownAddresses) {
    // The compression for every route not judged by distance: On compresses, while Off and Auto do
    // not.
    const bool always = link.compression == Compression::On;
    if (server.isEmpty() || server == QLatin1String(kLocalSocketHost)) {
        // A socket is local: compressed only when asked for.
        const QString socket = link.socket.isEmpty() ? defaultSocketPath() : link.socket;
        const Route viaSocket{QLatin1String(kLocalSocketHost), always, socket};
        switch (link.protocol) {
            case Protocol::Socket: return {viaSocket};
            case Protocol::Tcp: return {{QLatin1String(kLocalSocketHost), always}};
            case Protocol::Default: break;
        }
        return {viaSocket, {QLatin1String(kLoopbackHost), always}};
    }
    // Compression fixed by the options, or a name that resolved to nothing, gives one route with
    // the name as typed.
    if (link.compression != Compression::Auto || resolved.isEmpty()) return {{server, always}};

    const auto far = [&](const IpAddress& a) { return !isNearAddress(a, ownAddresses); };
    // A literal address needs no name for the certificate check, so it goes through the
    // per-address branch even under verify-identity.
    const bool isAddress = !IpAddress::parse(server).isNull();
    if (link.sslMode == SslMode::VerifyIdentity && !isAddress)
        return {{server, std::all_of(resolved.begin(), resolved.end(), far)}};

    QList<Route> routes;
    for (const IpAddress& a : resolved) {
        const Route r{a.toString(), far(a)};
        if (!routes.contains(r)) routes << r;
    }
    return routes;
}

QList<Route> routesTo(const QString& server, const LinkOptions& link) {
    // Only Auto with a network host needs addresses; every other case is decided from the options
    // alone.
    const bool needsAddresses = link.compression == Compression::Auto && !server.isEmpty() &&
                                server != QLatin1String(kLocalSocketHost);
    if (!needsAddresses) return planRoutes(server, link, {}, {});
    const IpAddress literal = IpAddress::parse(server);
    // A literal is used as it is, without the resolver.
    const QList<IpAddress> resolved = literal.isNull() ? resolve(server) : QList{literal};
    // This machine's own addresses matter only for an address that is
    // neither loopback nor private; asking for them costs a system call.
    const bool askOwn = std::any_of(resolved.begin(), resolved.end(),
                                    [](const IpAddress& a) { return !isNearAddress(a, {}); });
    return planRoutes(server, link, resolved, askOwn ? ownAddresses() : QList<IpAddress>());
}

}  // namespace db
