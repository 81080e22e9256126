#include "cli/LinkCommandLine.h"

#include "cli/Choices.h"
#include "core/Defaults.h"

#include <QFile>

#include <climits>

namespace cli {
namespace {

// The library counts timeouts in milliseconds, in an int.
constexpr int kMaxTimeout = INT_MAX / 1000;

const char* const kCompress = "compress";
const char* const kSslMode = "ssl-mode";
const char* const kSslCa = "ssl-ca";
const char* const kConnectTimeout = "connect-timeout";
const char* const kReadTimeout = "read-timeout";
const char* const kSocket = "socket";
const char* const kProtocol = "protocol";

bool readSeconds(const QCommandLineParser& p, const char* option, int& seconds, QString& error) {
    const QString name = QLatin1String(option);
    if (!p.isSet(name)) return true;
    const QString text = p.value(name);
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > kMaxTimeout || text.trimmed() != text || text.startsWith(QLatin1Char('+'))) {
        error = QStringLiteral("Invalid --") + name + QStringLiteral(" \"") + text +
                QStringLiteral("\": give a whole number of seconds from 1 to ") + QString::number(kMaxTimeout) +
                QLatin1Char('.');
        return false;
    }
    seconds = value;
    return true;
}

}  // namespace

QList<QCommandLineOption> linkCommandLineOptions() {
    return {
        QCommandLineOption(QLatin1String(kCompress),
                           QStringLiteral("Compress the protocol: auto (the default, see below), on or off."),
                           QStringLiteral("auto|on|off")),
        QCommandLineOption(QLatin1String(kSslMode),
                           QStringLiteral("Encryption: disabled; preferred (the default: TLS when the server offers "
                                          "it); required (fail unless encrypted); verify-ca (also check the "
                                          "certificate against --ssl-ca); verify-identity (also check that it "
                                          "names the server)."),
                           QStringLiteral("MODE")),
        QCommandLineOption(QLatin1String(kSslCa),
                           QStringLiteral("The certificate authorities (PEM) for verify-ca and verify-identity, "
                                          "for example /etc/ssl/certs/ca-certificates.crt."),
                           QStringLiteral("FILE")),
        QCommandLineOption(QLatin1String(kSocket),
                           QStringLiteral("The Unix socket of a server on this machine, for --server localhost (the "
                                          "default). Default: the option files' socket=, else "
                                          "/run/mysqld/mysqld.sock."),
                           QStringLiteral("PATH")),
        QCommandLineOption(QLatin1String(kProtocol),
                           QStringLiteral("How --server localhost is reached: socket (the Unix socket only) or tcp "
                                          "(over TCP). Default: the socket, then 127.0.0.1 over TCP."),
                           QStringLiteral("tcp|socket")),
        QCommandLineOption(QLatin1String(kConnectTimeout),
                           QStringLiteral("Seconds to wait for the server to answer when connecting. Default: 15."),
                           QStringLiteral("SECONDS")),
        QCommandLineOption(QLatin1String(kReadTimeout),
                           QStringLiteral("Seconds to wait for any one read or write on the link. Default: 5000."),
                           QStringLiteral("SECONDS")),
    };
}

const Choices<db::Compression>& compressions() {
    static const Choices<db::Compression> choices(
        QLatin1String(kCompress),
        {{"auto", db::Compression::Auto}, {"on", db::Compression::On}, {"off", db::Compression::Off}});
    return choices;
}

const Choices<db::SslMode>& sslModes() {
    static const Choices<db::SslMode> choices(QLatin1String(kSslMode), {{"disabled", db::SslMode::Disabled},
                                                                       {"preferred", db::SslMode::Preferred},
                                                                       {"required", db::SslMode::Required},
                                                                       {"verify-ca", db::SslMode::VerifyCa},
                                                                       {"verify-identity", db::SslMode::VerifyIdentity}});
    return choices;
}

const Choices<db::Protocol>& protocols() {
    static const Choices<db::Protocol> choices(QLatin1String(kProtocol),
                                               {{"tcp", db::Protocol::Tcp}, {"socket", db::Protocol::Socket}});
    return choices;
}

bool readLinkOptions(const QCommandLineParser& p, db::ConnectionParams& connection, QString& error) {
    db::LinkOptions& link = connection.link;
    link = db::LinkOptions();
    connection.connectTimeout = core::defaults::ToolConnectTimeout;
    connection.readTimeout = core::defaults::ExportReadTimeout;

    if (p.isSet(QLatin1String(kCompress))) {
        const auto c = compressions().read(p.value(QLatin1String(kCompress)), error);
        if (!c) return false;
        link.compression = *c;
    }
    if (p.isSet(QLatin1String(kSslMode))) {
        const auto mode = sslModes().read(p.value(QLatin1String(kSslMode)), error);
        if (!mode) return false;
        link.sslMode = *mode;
    }
    if (p.isSet(QLatin1String(kSocket))) link.socket = p.value(QLatin1String(kSocket));
    if (p.isSet(QLatin1String(kProtocol))) {
        // The clients know these two words too, but only on Windows.
        const QString word = p.value(QLatin1String(kProtocol));
        if (word.compare(QLatin1String("pipe"), Qt::CaseInsensitive) == 0 ||
            word.compare(QLatin1String("memory"), Qt::CaseInsensitive) == 0) {
            error = QStringLiteral("--protocol ") + word + QStringLiteral(" works only on Windows: use tcp or socket.");
            return false;
        }
        const auto protocol = protocols().read(word, error);
        if (!protocol) return false;
        link.protocol = *protocol;
    }
    const bool verifies = link.sslMode == db::SslMode::VerifyCa || link.sslMode == db::SslMode::VerifyIdentity;
    if (p.isSet(QLatin1String(kSslCa))) {
        if (!verifies) {
            error = QStringLiteral("--ssl-ca is used only with --ssl-mode verify-ca or verify-identity.");
            return false;
        }
        QFile ca(p.value(QLatin1String(kSslCa)));
        if (!ca.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Cannot read the certificate authority file \"") + ca.fileName() +
                    QStringLiteral("\": ") + ca.errorString();
            return false;
        }
        link.sslCa = ca.fileName();
    } else if (verifies) {
        error = QStringLiteral("--ssl-mode ") + sslModes().word(link.sslMode) + QStringLiteral(" needs --ssl-ca FILE.");
        return false;
    }

    return readSeconds(p, kConnectTimeout, connection.connectTimeout, error) &&
           readSeconds(p, kReadTimeout, connection.readTimeout, error);
}

QString linkHelpText() {
    return QStringLiteral(R"(
--compress auto compresses the protocol when the server is reached over TCP
at an address that is neither this machine's nor in a private range
(loopback, 10/8, 172.16/12, 192.168/16, 100.64/10, link-local 169.254/16,
IPv6 fc00::/7 and fe80::/10): there the network, not the server, sets the
speed. Near servers and the local socket ("localhost") stay uncompressed. The
host name is resolved once and each of its addresses is decided on its own;
with verify-identity the name itself is connected to, compressed only when
all its addresses are far.

"localhost" (and no --server) is the Unix socket (--socket, or socket= in
the option files), then 127.0.0.1 over TCP for a server that listens only
there; --protocol socket tries the socket alone, --protocol tcp TCP alone.
Any other host is reached over TCP.
)");
}

}  // namespace cli
