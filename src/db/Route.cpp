#include "db/Route.h"

#include <QHostInfo>
#include <QNetworkInterface>

#include <algorithm>

namespace db {
namespace {

const char* const kLocalSocketHost = "localhost";
const char* const kLoopbackHost = "127.0.0.1";

const QList<QPair<QHostAddress, int>>& privateRanges() {
    static const QList<QPair<QHostAddress, int>> ranges = [] {
        QList<QPair<QHostAddress, int>> r;
        for (const char* subnet : {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "100.64.0.0/10",
                                   "169.254.0.0/16", "fc00::/7", "fe80::/10"})
            r << QHostAddress::parseSubnet(QLatin1String(subnet));
        return r;
    }();
    return ranges;
}

}  // namespace

bool isNearAddress(const QHostAddress& address, const QList<QHostAddress>& ownAddresses) {
    QHostAddress a = address;
    bool isV4 = false;
    const quint32 v4 = a.toIPv4Address(&isV4);
    if (isV4) a = QHostAddress(v4);
    if (a.isNull()) return false;
    if (a.isLoopback() || a == QHostAddress(QHostAddress::AnyIPv4) || a == QHostAddress(QHostAddress::AnyIPv6))
        return true;
    const auto& ranges = privateRanges();
    if (std::any_of(ranges.begin(), ranges.end(), [&](const auto& range) { return a.isInSubnet(range); }))
        return true;
    return std::any_of(ownAddresses.begin(), ownAddresses.end(),
                       [&](const QHostAddress& own) { return own.isEqual(a, QHostAddress::TolerantConversion); });
}

QList<Route> planRoutes(const QString& server, const LinkOptions& link, const QList<QHostAddress>& resolved,
                        const QList<QHostAddress>& ownAddresses) {
    const bool always = link.compression == Compression::On;
    if (server.isEmpty() || server == QLatin1String(kLocalSocketHost))
        return {{QLatin1String(kLocalSocketHost), always}, {QLatin1String(kLoopbackHost), always}};
    if (link.compression != Compression::Auto || resolved.isEmpty()) return {{server, always}};

    const auto far = [&](const QHostAddress& a) { return !isNearAddress(a, ownAddresses); };
    const bool isAddress = !QHostAddress(server).isNull();
    if (link.sslMode == SslMode::VerifyIdentity && !isAddress)
        return {{server, std::all_of(resolved.begin(), resolved.end(), far)}};

    QList<Route> routes;
    for (const QHostAddress& a : resolved) {
        const Route r{a.toString(), far(a)};
        if (!routes.contains(r)) routes << r;
    }
    return routes;
}

QList<Route> routesTo(const QString& server, const LinkOptions& link) {
    const bool needsAddresses = link.compression == Compression::Auto && !server.isEmpty() &&
                                server != QLatin1String(kLocalSocketHost);
    if (!needsAddresses) return planRoutes(server, link, {}, {});
    const QHostAddress literal(server);
    const QList<QHostAddress> resolved = literal.isNull() ? QHostInfo::fromName(server).addresses() : QList{literal};
    // This machine's own addresses matter only for an address that is
    // neither loopback nor private; asking for them costs a start-up.
    const bool askOwn = std::any_of(resolved.begin(), resolved.end(),
                                    [](const QHostAddress& a) { return !isNearAddress(a, {}); });
    return planRoutes(server, link, resolved, askOwn ? QNetworkInterface::allAddresses() : QList<QHostAddress>());
}

}  // namespace db
