#pragma once

#include "db/LinkOptions.h"

#include <QHostAddress>
#include <QList>
#include <QString>

namespace db {

// Whether a server at this address is close enough that compressing the
// protocol costs more than it saves: an address of this machine (loopback,
// the unspecified address, or one of `ownAddresses`) or of a private range
// (RFC 1918, shared 100.64/10, link-local, IPv6 unique-local fc00::/7 and
// link-local fe80::/10). IPv4 written as IPv6 (::ffff:a.b.c.d) counts as IPv4.
bool isNearAddress(const QHostAddress& address, const QList<QHostAddress>& ownAddresses);

// One way to reach the server: the host the library is given, and whether
// the protocol is compressed on it.
struct Route {
    QString host;
    bool compress = false;

    bool operator==(const Route&) const = default;
};

// The routes to try, in order, for a server host name as typed. "localhost"
// is the local socket and then 127.0.0.1, as the library has it. With
// Compression::Auto every address the name resolves to is a route of its
// own, decided by its own distance, so the decision holds for the address
// actually connected to; verify-identity must hand the library the name
// (its certificate check uses it), and then the name compresses only when
// all its addresses are far. A name that resolves to nothing is handed on
// as typed, uncompressed, for the library to report.
QList<Route> planRoutes(const QString& server, const LinkOptions& link, const QList<QHostAddress>& resolved,
                        const QList<QHostAddress>& ownAddresses);

// planRoutes with the name resolved once, here, and this machine's addresses.
QList<Route> routesTo(const QString& server, const LinkOptions& link);

}  // namespace db
