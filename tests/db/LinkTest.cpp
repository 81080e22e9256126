#include "db/Connection.h"
#include "db/ConnectionParams.h"
#include "db/Errors.h"
#include "db/RecordSet.h"
#include "core/Failure.h"
#include "support/FaultProxy.h"
#include "support/TestServer.h"

using db::Compression;
using db::SslMode;
using testsupport::FaultProxy;

namespace {

db::LinkOptions link(SslMode mode, const QString& ca = QString(), Compression compression = Compression::Auto) {
    db::LinkOptions l;
    l.sslMode = mode;
    l.sslCa = ca;
    l.compression = compression;
    return l;
}

// Opens on 127.0.0.1 at the port; the failure's text, or empty.
QString open(db::Connection& c, const db::LinkOptions& options, unsigned port, std::error_code* code = nullptr) {
    db::ConnectionParams p = testsupport::login(QStringLiteral("mysql"), port);
    p.link = options;
    try {
        c.open(p);
        return QString();
    } catch (const core::Failure& f) {
        if (code) *code = f.code();
        return f.description();
    }
}

QString sessionStatus(db::Connection& c, const char* name) {
    auto rs = c.Execute(QStringLiteral("SHOW SESSION STATUS LIKE '%1'").arg(QLatin1String(name)));
    return rs->Eof() ? QStringLiteral("(none)") : rs->value(1).toString();
}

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
        FaultProxy proxy(testsupport::plainServerPort());
        db::Connection c;
        ASSERT_EQ(open(c, link(SslMode::Preferred, QString(), cases[i].compression), proxy.port()), QString());
        EXPECT_EQ(sessionStatus(c, "Compression"), QLatin1String(cases[i].status)) << i;
        auto rs = c.Execute(QStringLiteral("SELECT seq, REPEAT('compressible ', 40) FROM seq_1_to_2000"));
        EXPECT_EQ(rs->RecordCount(), 2000);
        c.Close();
        bytes[i] = proxy.bytesFromServer();
    }
    EXPECT_GT(bytes[1], 2000 * 520);  // every value in full
    EXPECT_LT(bytes[0] * 10, bytes[1]) << "compressed " << bytes[0] << " of " << bytes[1];
    EXPECT_EQ(bytes[1], bytes[2]);
}

TEST(Link, RequiredRefusesAStrippedTlsOfferBeforeSendingTheLogin) {
    REQUIRE_SERVER();
    FaultProxy strip(testsupport::serverPort(), FaultProxy::Fault::StripTls);
    const struct {
        SslMode mode;
        QString ca;
        const char* name;
    } cases[] = {{SslMode::Required, QString(), "required"},
                 {SslMode::VerifyCa, testsupport::authorityFile(), "verify-ca"},
                 {SslMode::VerifyIdentity, testsupport::authorityFile(), "verify-identity"}};
    for (const auto& c : cases) {
        db::Connection conn;
        std::error_code code;
        EXPECT_EQ(open(conn, link(c.mode, c.ca), strip.port(), &code),
                  QStringLiteral("The server did not encrypt the connection, and SSL mode \"%1\" requires encryption.")
                      .arg(QLatin1String(c.name)));
        EXPECT_EQ(code, db::AccessError::NotEncrypted);
        EXPECT_FALSE(conn.isOpen());
    }
    EXPECT_EQ(strip.connections(), 3);
    EXPECT_EQ(strip.bytesToServer(), 0) << "not even the login went out";
}

TEST(Link, PreferredThroughAStrippingProxyConnectsInPlainTextAsBefore) {
    REQUIRE_SERVER();
    FaultProxy strip(testsupport::serverPort(), FaultProxy::Fault::StripTls);
    db::Connection c;
    ASSERT_EQ(open(c, link(SslMode::Preferred), strip.port()), QString());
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
    EXPECT_EQ(open(c, link(SslMode::Required), testsupport::plainServerPort(), &code), kRequiredNotEncrypted);
    EXPECT_EQ(code, db::AccessError::NotEncrypted);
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
    for (const auto& c : cases) {
        db::Connection conn;
        const QString failure = open(conn, c.options, c.port);
        if (c.failure == QLatin1String("(plain)")) {
            EXPECT_EQ(failure, QString()) << c.name;
            EXPECT_TRUE(conn.cipher().isEmpty()) << c.name;
        } else if (c.failure.isEmpty()) {
            EXPECT_EQ(failure, QString()) << c.name;
            EXPECT_FALSE(conn.cipher().isEmpty()) << c.name;
            if (conn.isOpen()) {
                EXPECT_EQ(sessionStatus(conn, "Ssl_cipher"), conn.cipher()) << c.name;
            }
        } else {
            EXPECT_EQ(failure, c.failure) << c.name;
            EXPECT_FALSE(conn.isOpen()) << c.name;
        }
    }
}

TEST(Link, ConnectTimeoutEndsTheWaitForAServerThatNeverAnswers) {
    FaultProxy silent(testsupport::closedPort(), FaultProxy::Fault::Stall, 0);
    db::Connection c;
    db::ConnectionParams s;
    s.connectTimeout = 1;
    s.readTimeout = 3600;
    s.server = QStringLiteral("127.0.0.1");
    s.port = QString::number(silent.port());
    try {
        c.open(s);
        FAIL() << "opened against a listener that never answers";
    } catch (const core::Failure& f) {
        EXPECT_EQ(f.description(), QStringLiteral("Lost connection to server at 'handshake: reading initial "
                                                  "communication packet', system error: 110"));
    }
    EXPECT_EQ(silent.connections(), 1);
}
