/*
 * Checks how db::Connection builds its link from db::LinkOptions: SSL modes against a normal
 * server, a proxy that strips the TLS offer and a plain port; compression measured in bytes
 * through a FaultProxy; the choice between a Unix socket and TCP for localhost; and how connect
 * failures are numbered and worded, and turned into a route and cause by db::connectAttempt and
 * db::describeConnectFailure. SocketForwarder plays a socket server by relaying each accepted
 * connection to a TCP port, or holding it silent, and counts what arrived. The open helper returns
 * the failure text and, when asked, its code.
 */
#include "db/ConnectFailure.h"
#include "db/Connection.h"
#include "db/ConnectionParams.h"
#include "db/Errors.h"
#include "db/RecordSet.h"
#include "db/Route.h"
#include "core/Failure.h"
#include "support/FaultProxy.h"
#include "support/TestServer.h"

#include <QFile>
#include <QTemporaryDir>

#include <mysql.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using db::Compression;
using db::Protocol;
using db::SslMode;
using testsupport::FaultProxy;

namespace {

// A Unix socket in a folder of its own that hands each connection on to a
// TCP port on 127.0.0.1, so a client that takes the socket talks to the
// real server, and counts the connections that came this way. With port 0
// it accepts them and never answers.
class SocketForwarder {
public:
    // The socket's path lies in the forwarder's own temporary folder; strncpy leaves room for the
    // terminator, which the zeroed struct already holds.
    explicit SocketForwarder(unsigned port) : port_(port) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, QFile::encodeName(path_).constData(), sizeof a.sun_path - 1);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 8);
        // The pipe's read end is the first descriptor run polls, and a byte on it is the only
        // thing that makes the thread stop.
        if (::pipe(wake_) != 0) ADD_FAILURE() << "no pipe";
        // Started last, once the listener and pipe exist, since run uses both straight away.
        thread_ = std::thread([this] { run(); });
    }
    // One byte ends run's poll; joining before closing keeps the thread from using a descriptor
    // after it is closed.
    ~SocketForwarder() {
        (void)::write(wake_[1], "x", 1);
        thread_.join();
        for (int fd : {listener_, wake_[0], wake_[1]}) ::close(fd);
    }
    const QString& path() const { return path_; }
    QString folder() const { return dir_.path(); }
    // Read on the test thread while run counts, hence the atomic.
    int connections() const { return connections_; }

private:
    int connectToServer() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port_));
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        return fd;
    }
    void run() {
        std::vector<int> ends;  // pairs: the client's end, then the server's (-1 when silent)
        for (;;) {
            // Rebuilt each round: the wake pipe at 0, the listener at 1 and the pair ends from 2
            // on, so fds[i + 2] stands for ends[i].
            std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            // A closed end stays in the list as -1 with no events, so later pairs keep their
            // positions; poll ignores negative descriptors.
            for (int fd : ends) fds.push_back({fd, short(fd >= 0 ? POLLIN : 0), 0});
            ::poll(fds.data(), fds.size(), -1);
            // Any event on the wake pipe ends the loop before other work.
            if (fds[0].revents != 0) break;
            if (fds[1].revents != 0) {
                ends.push_back(::accept(listener_, nullptr, nullptr));
                // With port 0 the server side is -1 and nothing is ever sent back, so the client
                // waits for a greeting that never comes.
                ends.push_back(port_ != 0 ? connectToServer() : -1);
                ++connections_;
            }
            for (std::size_t i = 0; i + 2 < fds.size(); ++i) {
                if (fds[i + 2].revents == 0) continue;
                char buffer[65536];
                const ssize_t n = ::read(ends[i], buffer, sizeof buffer);
                // The two ends of a pair sit at 2k and 2k+1, so i ^ 1 finds the other one.
                int& peer = ends[i ^ 1];
                // Data moves on only when the whole read goes out in one send; a zero or failed
                // read, a short send or a silent pair closes both ends. MSG_NOSIGNAL keeps a
                // closed peer from raising SIGPIPE in the test process.
                if (n > 0 && peer >= 0 && ::send(peer, buffer, std::size_t(n), MSG_NOSIGNAL) == n) continue;
                ::close(ends[i]);  // an end closed: the link is over
                if (peer >= 0) ::close(peer);
                // Both slots become -1 rather than being removed, so the indices of the other
                // pairs still line up.
                ends[i] = peer = -1;
            }
        }
        // On stop, any pairs still open are closed here; the listener and the pipe are closed by
        // the destructor.
        for (int fd : ends)
            if (fd >= 0) ::close(fd);
    }

    // Members start in declaration order, so the folder exists before path_ takes a name inside it
    // and before the listener is made.
    QTemporaryDir dir_;
    QString path_ = dir_.filePath(QStringLiteral("server.sock"));
    unsigned port_;
    int listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    int wake_[2] = {-1, -1};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// Sets only the SSL mode, authority file and compression; every other field keeps LinkOptions'
// default.
db::LinkOptions link(SslMode mode, const QString& ca = QString(), Compression compression = Compression::Auto) {
    db::LinkOptions l;
    l.sslMode = mode;
    l.sslCa = ca;
    l.compression = compression;
    return l;
}

// Opens on 127.0.0.1 at the port; the failure's text, or empty.
QString open(db::Connection& c, const db::LinkOptions& options, unsigned port, std::error_code* code = nullptr) {
    // The helper's login names the mysql database at the given port; only its link settings are
    // replaced.
    db::ConnectionParams p = testsupport::login(QStringLiteral("mysql"), port);
    p.link = options;
    try {
        c.open(p);
        return QString();
    } catch (const core::Failure& f) {
        // The code is written only on failure, so on success the caller's value stays as it was.
        if (code) *code = f.code();
        return f.description();
    }
}

QString sessionStatus(db::Connection& c, const char* name) {
    auto rs = c.Execute(QStringLiteral("SHOW SESSION STATUS LIKE '%1'").arg(QLatin1String(name)));
    // The status query has a name and a value column; a variable the server does not have gives no
    // row and the marker (none).
    return rs->Eof() ? QStringLiteral("(none)") : rs->value(1).toString();
}

// The text for required; the other modes put their own name in its place, as the stripped-offer
// test spells out.
const QString kRequiredNotEncrypted =
    QStringLiteral("The server did not encrypt the connection, and SSL mode \"required\" requires encryption.");

}  // namespace

TEST(Link, CompressionOnReallyCompressesAndAutoToLoopbackDoesNot) {
    REQUIRE_SERVER();
    const struct {
        Compression compression;
        const char* status;
    } cases[] = {{Compression::On, "ON"}, {Compression::Auto, "OFF"}, {Compression::Off, "OFF"}};
    qint64 bytes[3] = {};
    for (int i = 0; i < 3; ++i) {
        // A new pass-through proxy per case, so its byte count covers only this connection.
        FaultProxy proxy(testsupport::plainServerPort());
        db::Connection c;
        ASSERT_EQ(open(c, link(SslMode::Preferred, QString(), cases[i].compression), proxy.port()), QString());
        EXPECT_EQ(sessionStatus(c, "Compression"), QLatin1String(cases[i].status)) << i;
        // 2000 rows each carry 13 × 40 = 520 characters of repeated text, which compresses well.
        auto rs = c.Execute(QStringLiteral("SELECT seq, REPEAT('compressible ', 40) FROM seq_1_to_2000"));
        EXPECT_EQ(rs->RecordCount(), 2000);
        c.Close();
        // Read after Close, so the count covers the whole session.
        bytes[i] = proxy.bytesFromServer();
    }
    // Uncompressed, at least 2000 × 520 = 1,040,000 bytes of text must come from the server.
    EXPECT_GT(bytes[1], 2000 * 520);  // every value in full
    // Compression must bring the stream under a tenth of the uncompressed one.
    EXPECT_LT(bytes[0] * 10, bytes[1]) << "compressed " << bytes[0] << " of " << bytes[1];
    // Auto and Off send the same bytes, so Auto really did not compress.
    EXPECT_EQ(bytes[1], bytes[2]);
}

TEST(Link, RequiredRefusesAStrippedTlsOfferBeforeSendingTheLogin) {
    REQUIRE_SERVER();
    // The proxy hides the server's TLS offer, so the client sees a server that cannot encrypt.
    FaultProxy strip(testsupport::serverPort(), FaultProxy::Fault::StripTls);
    const struct {
        SslMode mode;
        QString ca;
        const char* name;
    } cases[] = {{SslMode::Required, QString(), "required"},
                 {SslMode::VerifyCa, testsupport::authorityFile(), "verify-ca"},
                 {SslMode::VerifyIdentity, testsupport::authorityFile(), "verify-identity"}};
    // Each mode that demands encryption must refuse the same way, naming itself in the text.
    for (const auto& c : cases) {
        db::Connection conn;
        std::error_code code;
        EXPECT_EQ(open(conn, link(c.mode, c.ca), strip.port(), &code),
                  QStringLiteral("The server did not encrypt the connection, and SSL mode \"%1\" requires encryption.")
                      .arg(QLatin1String(c.name)));
        // The refusal carries db::AccessError::NotEncrypted rather than a library number.
        EXPECT_EQ(code, db::AccessError::NotEncrypted);
        EXPECT_FALSE(conn.isOpen());
    }
    // Three cases, three connections, each one refused at the proxy.
    EXPECT_EQ(strip.connections(), 3);
    // No bytes reached the server, so the client stopped after reading the greeting, before any
    // credentials went out.
    EXPECT_EQ(strip.bytesToServer(), 0) << "not even the login went out";
}

TEST(Link, PreferredThroughAStrippingProxyConnectsInPlainTextAsBefore) {
    REQUIRE_SERVER();
    FaultProxy strip(testsupport::serverPort(), FaultProxy::Fault::StripTls);
    db::Connection c;
    ASSERT_EQ(open(c, link(SslMode::Preferred), strip.port()), QString());
    // Preferred accepts the missing offer and goes on in plain text; both the client's cipher and
    // the server's Ssl_cipher are empty.
    EXPECT_TRUE(c.cipher().isEmpty());
    EXPECT_EQ(sessionStatus(c, "Ssl_cipher"), QString());

    db::Connection direct;
    ASSERT_EQ(open(direct, link(SslMode::Preferred), testsupport::serverPort()), QString());
    EXPECT_FALSE(direct.cipher().isEmpty()) << "the proxy, not the server, took TLS away";
}

TEST(Link, ServerWithoutTlsFailsRequiredAndServesTheRest) {
    REQUIRE_SERVER();
    db::Connection c;
    std::error_code code;
    // The plain port never offers TLS, so required fails with the same text and code as with a
    // stripped offer.
    EXPECT_EQ(open(c, link(SslMode::Required), testsupport::plainServerPort(), &code), kRequiredNotEncrypted);
    EXPECT_EQ(code, db::AccessError::NotEncrypted);
    // Disabled and preferred both connect to it without complaint.
    for (SslMode mode : {SslMode::Disabled, SslMode::Preferred}) {
        db::Connection plain;
        EXPECT_EQ(open(plain, link(mode), testsupport::plainServerPort()), QString());
        EXPECT_TRUE(plain.isOpen());
    }
}

TEST(Link, CertificateChecksFollowTheMode) {
    REQUIRE_SERVER();
    const QString ca = testsupport::authorityFile();
    const QString otherCa = testsupport::otherAuthorityFile();
    const unsigned main = testsupport::serverPort();
    // This port's certificate is signed by the same authority but names another host, as the
    // verify-ca and verify-identity cases show.
    const unsigned otherName = testsupport::otherNamePort();
    const struct {
        const char* name;
        db::LinkOptions options;
        unsigned port;
        QString failure;  // empty: connects encrypted
    } cases[] = {
        {"disabled", link(SslMode::Disabled), main, QStringLiteral("(plain)")},
        {"required checks no certificate", link(SslMode::Required), otherName, QString()},
        {"verify-ca, its authority", link(SslMode::VerifyCa, ca), main, QString()},
        {"verify-ca ignores the name", link(SslMode::VerifyCa, ca), otherName, QString()},
        {"verify-ca, another authority", link(SslMode::VerifyCa, otherCa), main,
         QStringLiteral("TLS/SSL error: unable to get local issuer certificate")},
        {"verify-identity, the name connected to", link(SslMode::VerifyIdentity, ca), main, QString()},
        {"verify-identity, a certificate for another name", link(SslMode::VerifyIdentity, ca), otherName,
         QStringLiteral("TLS/SSL error: Validation of SSL server certificate failed")},
        {"verify-identity, another authority", link(SslMode::VerifyIdentity, otherCa), main,
         QStringLiteral("TLS/SSL error: unable to get local issuer certificate")},
        {"verify-ca without an authority", link(SslMode::VerifyCa), main,
         QStringLiteral("SSL mode \"verify-ca\" needs a certificate authority file.")},
    };
    // A failure of (plain) is a marker, not a text: that case must connect with no cipher.
    for (const auto& c : cases) {
        db::Connection conn;
        const QString failure = open(conn, c.options, c.port);
        if (c.failure == QLatin1String("(plain)")) {
            EXPECT_EQ(failure, QString()) << c.name;
            EXPECT_TRUE(conn.cipher().isEmpty()) << c.name;
        } else if (c.failure.isEmpty()) {
            EXPECT_EQ(failure, QString()) << c.name;
            EXPECT_FALSE(conn.cipher().isEmpty()) << c.name;
            // Only an open connection is queried, so a failed case does not add a second,
            // unrelated failure.
            if (conn.isOpen()) {
                // The server's own Ssl_cipher must match the cipher the client reports.
                EXPECT_EQ(sessionStatus(conn, "Ssl_cipher"), conn.cipher()) << c.name;
            }
        } else {
            EXPECT_EQ(failure, c.failure) << c.name;
            // A refused certificate or missing authority leaves the connection closed.
            EXPECT_FALSE(conn.isOpen()) << c.name;
        }
    }
}

TEST(Link, ConnectTimeoutEndsTheWaitForAServerThatNeverAnswers) {
    // A listener that accepts but never answers.
    FaultProxy silent(testsupport::closedPort(), FaultProxy::Fault::Stall, 0);
    db::Connection c;
    db::ConnectionParams s;
    s.connectTimeout = 1;
    // An hour-long read timeout shows that connectTimeout, one second, is what ends the wait for
    // the greeting.
    s.readTimeout = 3600;
    s.server = QStringLiteral("127.0.0.1");
    s.port = QString::number(silent.port());
    try {
        c.open(s);
        FAIL() << "opened against a listener that never answers";
    } catch (const core::Failure& f) {
        // The library reports the greeting read as lost, along with the system's error number.
        EXPECT_EQ(f.description(), QStringLiteral("Lost connection to server at 'handshake: reading initial "
                                                  "communication packet', system error: 110"));
    }
    // One connection only: nothing is tried again after the timeout.
    EXPECT_EQ(silent.connections(), 1);
}

// "localhost" is the Unix socket the link names (then 127.0.0.1, unless the
// protocol says socket); protocol tcp passes it by; another host is TCP
// whatever the protocol says. A socket is compressed only when asked.
TEST(Link, LocalhostTakesTheSocketAndTheProtocolDecides) {
    REQUIRE_SERVER();
    // Relays to the plain port, so a connection through the socket reaches a real server without
    // TLS.
    SocketForwarder forwarder(testsupport::plainServerPort());
    // A path in the forwarder's folder where no socket exists.
    const QString missing = forwarder.folder() + QStringLiteral("/missing.sock");
    const struct {
        const char* name;
        QString server;
        Protocol protocol;
        QString socket;
        Compression compression;
        QString hostInfo;  // or the failure
        // 1 when the case's connection should pass through the forwarder, else 0.
        int throughSocket;
        // The Compression status expected, or nullptr for a case that must fail.
        const char* compressed;
    } cases[] = {
        {"the socket named", "localhost", Protocol::Default, forwarder.path(), Compression::Auto,
         "Localhost via UNIX socket", 1, "OFF"},
        {"no server name is localhost", "", Protocol::Socket, forwarder.path(), Compression::Auto,
         "Localhost via UNIX socket", 1, "OFF"},
        {"compressed when asked", "localhost", Protocol::Socket, forwarder.path(), Compression::On,
         "Localhost via UNIX socket", 1, "ON"},
        {"protocol tcp passes the socket by", "localhost", Protocol::Tcp, forwarder.path(), Compression::Auto,
         "localhost via TCP/IP", 0, "OFF"},
        {"a missing socket, then 127.0.0.1", "localhost", Protocol::Default, missing, Compression::Auto,
         "127.0.0.1 via TCP/IP", 0, "OFF"},
        {"protocol socket: nothing after the socket", "localhost", Protocol::Socket, missing, Compression::Auto,
         "Can't connect to local server through socket '" + missing + "' (2)", 0, nullptr},
        {"another host is TCP", "127.0.0.1", Protocol::Socket, forwarder.path(), Compression::Auto,
         "127.0.0.1 via TCP/IP", 0, "OFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the plain port, so a TCP fallback reaches the same server as the
        // socket.
        db::ConnectionParams p = testsupport::login(QStringLiteral("mysql"), testsupport::plainServerPort());
        p.server = c.server;
        p.link.protocol = c.protocol;
        p.link.socket = c.socket;
        p.link.compression = c.compression;
        // The count before and after ties forwarder connections to this case alone.
        const int before = forwarder.connections();
        db::Connection conn;
        try {
            conn.open(p);
        } catch (const core::Failure& f) {
            EXPECT_EQ(f.description(), c.hostInfo);
            // Only cases with a null compression may fail; any other failure shows up here.
            EXPECT_EQ(c.compressed, nullptr);
            continue;
        }
        // mysql_get_host_info on the raw handle tells socket from TCP and names the host actually
        // used.
        EXPECT_EQ(QString::fromUtf8(mysql_get_host_info(conn.handle())), c.hostInfo);
        EXPECT_EQ(forwarder.connections() - before, c.throughSocket);
        EXPECT_EQ(sessionStatus(conn, "Compression"), QLatin1String(c.compressed));
        // A query shows the link carries traffic whichever route it took.
        EXPECT_EQ(conn.Execute(QStringLiteral("SELECT 6 * 7"))->value(0).toString(), QStringLiteral("42"));
    }
}

// A server that cannot be reached fails with the library's own number and
// words, as the wizard shows them, and says beside them where it was tried
// and what happened there, as the tool prints it.
TEST(Link, UnreachableServerSaysWhereItWasTriedAndWhatHappened) {
    FaultProxy silent(testsupport::closedPort(), FaultProxy::Fault::Stall, 0);
    // Port 0: a socket that accepts and never answers.
    SocketForwarder mute(0);
    const QString missing = mute.folder() + QStringLiteral("/missing.sock");
    const QString plainFile = mute.folder() + QStringLiteral("/plain.txt");
    // An ordinary file at a socket path, for the library's error when the file is no socket.
    QFile(plainFile).open(QIODevice::WriteOnly);
    const unsigned closed = testsupport::closedPort();
    const QString port = QString::number(closed);
    const QString lost = QStringLiteral("Lost connection to server at 'handshake: reading initial communication "
                                        "packet', system error: 110");
    const struct {
        const char* name;
        QString server;
        unsigned port;
        Protocol protocol;
        QString socket;
        int number;
        QString description;
        // What describeConnectFailure gives: each route tried and what happened there.
        QString line;
    } cases[] = {
        {"a port nothing listens on", "127.0.0.1", closed, Protocol::Default, "", 2002,
         "Can't connect to server on '127.0.0.1' (115)", "Cannot connect to 127.0.0.1 port " + port +
         ": connection refused."},
        {"a name that does not resolve", "nosuch.invalid", 3306, Protocol::Default, "", 2005,
         "Unknown server host 'nosuch.invalid' (-2)", "Cannot connect to nosuch.invalid port 3306: no such host."},
        {"a listener that never answers", "127.0.0.1", silent.port(), Protocol::Default, "", 2013, lost,
         QStringLiteral("Cannot connect to 127.0.0.1 port %1: timed out.").arg(silent.port())},
        {"a missing socket", "localhost", 0, Protocol::Socket, missing, 2002,
         "Can't connect to local server through socket '" + missing + "' (2)",
         "Cannot connect to the socket " + missing + ": no such socket."},
        {"a file that is no socket", "", 0, Protocol::Socket, plainFile, 2002,
         "Can't connect to local server through socket '" + plainFile + "' (111)",
         "Cannot connect to the socket " + plainFile + ": not a socket."},
        {"a socket that never answers", "localhost", 0, Protocol::Socket, mute.path(), 2013, lost,
         "Cannot connect to the socket " + mute.path() + ": timed out."},
        {"the socket, then 127.0.0.1", "localhost", closed, Protocol::Default, missing, 2002,
         "Can't connect to server on '127.0.0.1' (115)",
         "Cannot connect to the socket " + missing + ": no such socket; nor to 127.0.0.1 port " + port +
             ": connection refused."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db::ConnectionParams p;
        p.server = c.server;
        // A port of 0 leaves the text empty, so the socket cases name no port.
        p.port = c.port != 0 ? QString::number(c.port) : QString();
        p.link.protocol = c.protocol;
        p.link.socket = c.socket;
        // One second keeps the two never-answering cases short.
        p.connectTimeout = 1;
        db::Connection conn;
        try {
            conn.open(p);
            ADD_FAILURE() << "opened";
        } catch (const core::Failure& f) {
            // The library's own number comes through serverError, as a server's number does.
            EXPECT_EQ(f.code(), core::serverError(c.number));
            EXPECT_EQ(f.description(), c.description);
            // Unlike a server's refusal, each of these is a ConnectFailure carrying route and
            // cause.
            EXPECT_NE(dynamic_cast<const db::ConnectFailure*>(&f), nullptr);
            // The last case tried two routes, which the line joins with "; nor to".
            EXPECT_EQ(db::describeConnectFailure(f), c.line);
        }
    }
}

// The words for each cause, from the library's failure and what the waits
// saw; nothing for a failure of a server that answered.
TEST(Link, CausesAreNamedInWords) {
    // Routes built directly: a TCP host, and a socket whose path is /, a folder rather than a
    // socket.
    const db::Route tcp{QStringLiteral("192.0.2.7"), false};
    const db::Route socket{QStringLiteral("localhost"), false, QStringLiteral("/")};
    const QString host = QStringLiteral("Can't connect to server on '192.0.2.7' (%1)");
    const struct {
        db::Route route;
        unsigned port;
        int number;
        QString description;
        // What the waits saw, or 0; with 0, only the library's text can give a cause, as the (101)
        // case does and the (115) case does not.
        int waitError;
        QString attempt;  // route: cause, or empty for none
    } cases[] = {
        {tcp, 3307, 2002, host.arg(115), ECONNREFUSED, "192.0.2.7 port 3307: connection refused"},
        {tcp, 3307, 2002, host.arg(115), EHOSTUNREACH, "192.0.2.7 port 3307: no route to host"},
        {tcp, 3307, 2002, host.arg(101), 0, "192.0.2.7 port 3307: network unreachable"},
        {tcp, 3307, 2002, host.arg(115), ETIMEDOUT, "192.0.2.7 port 3307: timed out"},
        {tcp, 3307, 2002, host.arg(115), 0, ""},
        {tcp, 3307, 2005, "Unknown server host 'x.invalid' (-3)", 0,
         "192.0.2.7 port 3307: temporary failure in name resolution"},
        {tcp, 3307, 2013, "Lost connection to server at 'handshake: reading initial communication packet', "
                          "system error: 110", ETIMEDOUT, "192.0.2.7 port 3307: timed out"},
        {tcp, 3307, 2013, "Lost connection to server at 'handshake: reading initial communication packet', "
                          "system error: 0", 0, ""},
        {tcp, 3307, 1045, "Access denied for user 'u'@'localhost' (using password: YES)", 0, ""},
        {socket, 0, 2002, "Can't connect to local server through socket '/' (111)", 0, "the socket /: not a socket"},
    };
    for (const auto& c : cases) {
        // connectAttempt gives no value when there is nothing to add, which the comparison turns
        // into an empty string.
        const auto a = db::connectAttempt(c.route, c.port, core::Failure(core::serverError(c.number), c.description), c.waitError);
        EXPECT_EQ(a ? a->route + QStringLiteral(": ") + a->cause : QString(), c.attempt) << c.description.toStdString();
    }
    // Not a ConnectFailure: the description as it is.
    EXPECT_EQ(db::describeConnectFailure(core::Failure(core::cancelledError(), QStringLiteral("Cancelled."))), QStringLiteral("Cancelled."));
    // Port 0 in an attempt means the default port, which the route text spells out.
    const auto defaultPort = db::connectAttempt(tcp, 0, core::Failure(core::serverError(2002), host.arg(111)), 0);
    ASSERT_TRUE(defaultPort.has_value());
    EXPECT_EQ(defaultPort->route, QStringLiteral("192.0.2.7 port %1").arg(db::defaultPort()));
}
