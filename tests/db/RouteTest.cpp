/*
 * Tests the route planner's decisions without connecting anywhere. It checks which addresses count
 * as near: loopback, unspecified, private, shared, link-local and unique-local ranges, their
 * IPv4-mapped forms, and the machine's own addresses. It also checks how addresses are parsed and
 * printed, and how planRoutes turns a server name, link options and resolved addresses into an
 * ordered list of routes, each with a compression flag and an optional socket. Helpers build
 * addresses and link options so the case tables stay short.
 */
#include "db/Route.h"

#include <gtest/gtest.h>

#include <ostream>

// Only decisions on addresses here: nothing is sent to any of them.

namespace db {
// gtest finds this through argument-dependent lookup in namespace db. A failed route comparison
// then prints entries such as "db.lan compressed" instead of raw bytes.
void PrintTo(const Route& r, std::ostream* os) {
    *os << r.host.toStdString() << (r.compress ? " compressed" : " plain");
    if (!r.socket.isEmpty()) *os << " through " << r.socket.toStdString();
}
}  // namespace db

namespace {

db::IpAddress addr(const char* text) { return db::IpAddress::parse(QLatin1String(text)); }

// Keeps order and duplicates, which the "repeats once" route case relies on.
QList<db::IpAddress> addrs(std::initializer_list<const char*> texts) {
    QList<db::IpAddress> list;
    for (const char* t : texts) list << addr(t);
    return list;
}

// Defaults to preferred SSL, the default protocol and no socket, so most cases name only the
// compression.
db::LinkOptions link(db::Compression compression, db::SslMode mode = db::SslMode::Preferred,
                     db::Protocol protocol = db::Protocol::Default, const QString& socket = QString()) {
    db::LinkOptions l;
    l.compression = compression;
    l.sslMode = mode;
    l.protocol = protocol;
    l.socket = socket;
    return l;
}

}  // namespace

TEST(Route, NearAddressesAreThisMachineAndPrivateRanges) {
    // Exact matches with these addresses are near while their neighbours ending in 8 are not, and
    // that also holds for the ::ffff: mapped form.
    const QList<db::IpAddress> own = addrs({"203.0.113.7", "2001:db8::7"});
    const struct {
        const char* address;
        bool near;
    } cases[] = {
        {"127.0.0.1", true},        {"127.255.255.254", true},  {"::1", true},
        {"0.0.0.0", true},          {"::", true},
        {"10.0.0.0", true},         {"10.255.255.255", true},   {"9.255.255.255", false},
        {"11.0.0.0", false},        {"172.15.255.255", false},  {"172.16.0.0", true},
        {"172.31.255.255", true},   {"172.32.0.0", false},      {"192.168.0.1", true},
        {"192.168.255.255", true},  {"192.169.0.1", false},     {"192.167.255.255", false},
        {"100.63.255.255", false},  {"100.64.0.0", true},       {"100.127.255.255", true},
        {"100.128.0.0", false},     {"169.254.0.1", true},      {"169.254.255.255", true},
        {"169.255.0.1", false},     {"169.253.255.255", false}, {"fc00::1", true},
        {"fdff:ffff::1", true},     {"fbff::1", false},         {"fe00::1", false},
        {"fe80::1", true},          {"febf::1", true},          {"fec0::1", false},
        {"8.8.8.8", false},         {"1.1.1.1", false},         {"2001:4860:4860::8888", false},
        {"2606:4700::1111", false}, {"::ffff:10.1.2.3", true},  {"::ffff:192.168.1.1", true},
        {"::ffff:8.8.8.8", false},  {"::ffff:127.0.0.1", true}, {"203.0.113.7", true},
        {"203.0.113.8", false},     {"2001:db8::7", true},      {"2001:db8::8", false},
        {"::ffff:203.0.113.7", true},
    };
    // The streamed address names the failing row.
    for (const auto& c : cases) EXPECT_EQ(db::isNearAddress(addr(c.address), own), c.near) << c.address;
    EXPECT_FALSE(db::isNearAddress(db::IpAddress(), own)) << "no address is not near";
}

TEST(Route, AnAddressOfThisMachineIsNear) {
    // Reads the real interfaces, so this test needs the host's loopback interface to be up.
    const QList<db::IpAddress> own = db::ownAddresses();
    EXPECT_TRUE(own.contains(addr("127.0.0.1"))) << "the loopback interface is up";
    for (const db::IpAddress& a : own) EXPECT_TRUE(db::isNearAddress(a, own)) << a.toString().toStdString();
}

TEST(Route, AddressesAreReadAndWrittenAsTheResolverHasThem) {
    const struct {
        const char* text;
        const char* written;  // empty: not an address
    } cases[] = {
        {"192.0.2.1", "192.0.2.1"},       {"2001:DB8::0:1", "2001:db8::1"}, {"::ffff:10.1.2.3", "::ffff:10.1.2.3"},
        {"fe80::1%lo", "fe80::1%lo"},     {"::", "::"},                     {"db.example.com", ""},
        {"", ""},                         {"256.1.1.1", ""},                {"localhost", ""},
    };
    // Written forms are lowercase with zero runs compressed, and a zone suffix such as %lo is
    // kept.
    for (const auto& c : cases) EXPECT_EQ(addr(c.text).toString(), QLatin1String(c.written)) << c.text;
    // unmapped turns an IPv4-mapped IPv6 address into the plain IPv4 one.
    EXPECT_EQ(addr("::ffff:10.1.2.3").unmapped(), addr("10.1.2.3"));
    EXPECT_TRUE(db::resolve(QStringLiteral("localhost")).contains(addr("127.0.0.1")));
    // The .invalid domain never resolves, and failure shows as an empty list.
    EXPECT_TRUE(db::resolve(QStringLiteral("nosuch.invalid")).isEmpty());
}

TEST(Route, AutoDecidesEachAddressOnItsOwn) {
    using db::Compression;
    using db::Route;
    using db::SslMode;
    using db::Protocol;
    // The expected socket is whatever the current environment gives, so these cases hold whatever
    // MYSQL_UNIX_PORT says.
    const QString socket = db::defaultSocketPath();
    // A public address, so the "own public address" case shows that being this machine alone makes
    // a route uncompressed.
    const QList<db::IpAddress> own = addrs({"198.51.100.20"});
    const struct {
        const char* name;
        QString server;
        db::LinkOptions link;
        QList<db::IpAddress> resolved;
        QList<Route> routes;
    } cases[] = {
        {"far name", "db.example.com", link(Compression::Auto), addrs({"203.0.113.5"}), {{"203.0.113.5", true}}},
        {"near name", "db.lan", link(Compression::Auto), addrs({"192.168.1.9"}), {{"192.168.1.9", false}}},
        {"own public address", "me.example.com", link(Compression::Auto), addrs({"198.51.100.20"}),
         {{"198.51.100.20", false}}},
        {"each address in order, repeats once", "mixed.example.com", link(Compression::Auto),
         addrs({"2001:db8::5", "10.0.0.5", "2001:db8::5"}), {{"2001:db8::5", true}, {"10.0.0.5", false}}},
        {"loopback literal", "127.0.0.1", link(Compression::Auto), addrs({"127.0.0.1"}), {{"127.0.0.1", false}}},
        {"on", "db.lan", link(Compression::On), {}, {{"db.lan", true}}},
        {"off", "db.example.com", link(Compression::Off), {}, {{"db.example.com", false}}},
        {"unresolved name left to the library", "no.such.host", link(Compression::Auto), {}, {{"no.such.host", false}}},
        {"local socket, then loopback", "localhost", link(Compression::Auto), {},
         {{"localhost", false, socket}, {"127.0.0.1", false}}},
        {"empty is localhost", "", link(Compression::Auto), {}, {{"localhost", false, socket}, {"127.0.0.1", false}}},
        {"local socket compressed when asked", "localhost", link(Compression::On), {},
         {{"localhost", true, socket}, {"127.0.0.1", true}}},
        {"a socket named", "localhost", link(Compression::Auto, SslMode::Preferred, Protocol::Default, "/tmp/s.sock"),
         {}, {{"localhost", false, "/tmp/s.sock"}, {"127.0.0.1", false}}},
        {"protocol socket: the socket alone", "", link(Compression::On, SslMode::Preferred, Protocol::Socket), {},
         {{"localhost", true, socket}}},
        {"protocol tcp: localhost over TCP", "localhost",
         link(Compression::Auto, SslMode::Preferred, Protocol::Tcp, "/tmp/s.sock"), {}, {{"localhost", false}}},
        {"another host ignores socket and protocol", "db.example.com",
         link(Compression::Auto, SslMode::Preferred, Protocol::Socket, "/tmp/s.sock"), addrs({"203.0.113.5"}),
         {{"203.0.113.5", true}}},
        {"verify-identity keeps the name, all far", "db.example.com",
         link(Compression::Auto, SslMode::VerifyIdentity), addrs({"203.0.113.5", "2001:db8::5"}),
         {{"db.example.com", true}}},
        {"verify-identity keeps the name, one near", "db.example.com",
         link(Compression::Auto, SslMode::VerifyIdentity), addrs({"203.0.113.5", "10.0.0.5"}),
         {{"db.example.com", false}}},
        {"verify-identity with an address literal", "203.0.113.5", link(Compression::Auto, SslMode::VerifyIdentity),
         addrs({"203.0.113.5"}), {{"203.0.113.5", true}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db::planRoutes(c.server, c.link, c.resolved, own), c.routes) << c.name;
}

// Where the library goes when neither socket nor port is named.
TEST(Route, DefaultsAreTheLibrarysUnlessTheEnvironmentNamesThem) {
    // isNull tells an unset variable from one set empty, so the restore at the end puts back
    // exactly what was there.
    const QByteArray oldSocket = qgetenv("MYSQL_UNIX_PORT"), oldPort = qgetenv("MYSQL_TCP_PORT");
    qunsetenv("MYSQL_UNIX_PORT");
    qunsetenv("MYSQL_TCP_PORT");
    // With both variables unset, the built-in socket path and port 3306 apply.
    EXPECT_EQ(db::defaultSocketPath(), QStringLiteral("/run/mysqld/mysqld.sock"));
    EXPECT_EQ(db::defaultPort(), 3306u);
    // Each variable overrides only its own default, and the port is read from its text.
    qputenv("MYSQL_UNIX_PORT", "/tmp/elsewhere.sock");
    qputenv("MYSQL_TCP_PORT", "3399");
    EXPECT_EQ(db::defaultSocketPath(), QStringLiteral("/tmp/elsewhere.sock"));
    EXPECT_EQ(db::defaultPort(), 3399u);
    oldSocket.isNull() ? qunsetenv("MYSQL_UNIX_PORT") : qputenv("MYSQL_UNIX_PORT", oldSocket);
    oldPort.isNull() ? qunsetenv("MYSQL_TCP_PORT") : qputenv("MYSQL_TCP_PORT", oldPort);
}
