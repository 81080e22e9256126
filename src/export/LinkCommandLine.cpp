/*
 * Declares the command-line options for the database link (protocol compression, TLS mode and
 * certificate authorities, connect and read timeouts), parses them into an export request, and
 * supplies extra help text on --compress. readLinkOptions first puts the request's link and
 * timeouts back to their defaults, so an absent option never keeps an earlier value, then checks
 * each option in turn and stops at the first bad one with its message in error.
 */
#include "export/LinkCommandLine.h"

#include <QFile>

#include <climits>

namespace exporter {
namespace {

// Defaults in seconds, set by readLinkOptions before any option is read; they replace
// ExportRequest's own 5000 for connecting.
constexpr int kDefaultConnectTimeout = 15;
constexpr int kDefaultReadTimeout = 5000;
// The library counts timeouts in milliseconds, in an int.
constexpr int kMaxTimeout = INT_MAX / 1000;

const char* const kCompress = "compress";
const char* const kSslMode = "ssl-mode";
const char* const kSslCa = "ssl-ca";
const char* const kConnectTimeout = "connect-timeout";
const char* const kReadTimeout = "read-timeout";

// An absent option leaves seconds unchanged. Whitespace around the number and a leading '+' are
// refused by their own checks, so " 30" and "+30" fail while "30" gives 30; the upper bound is
// kMaxTimeout, 2147483 where int has 32 bits.
bool readSeconds(const QCommandLineParser& p, const char* option, int& seconds, QString& error) {
    const QString name = QLatin1String(option);
    if (!p.isSet(name)) return true;
    const QString text = p.value(name);
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > kMaxTimeout || text.trimmed() != text || text.startsWith(QLatin1Char('+'))) {
        error = QStringLiteral("Invalid --%1 \"%2\": give a whole number of seconds from 1 to %3.")
                    .arg(name, text, QString::number(kMaxTimeout));
        return false;
    }
    seconds = value;
    return true;
}

}  // namespace

// Every option takes a value, named by its third argument, and readLinkOptions looks each one up
// by the same name.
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
        QCommandLineOption(QLatin1String(kConnectTimeout),
                           QStringLiteral("Seconds to wait for the server to answer when connecting. Default: 15."),
                           QStringLiteral("SECONDS")),
        QCommandLineOption(QLatin1String(kReadTimeout),
                           QStringLiteral("Seconds to wait for any one read or write on the link. Default: 5000."),
                           QStringLiteral("SECONDS")),
    };
}

bool readLinkOptions(const QCommandLineParser& p, ExportRequest& request, QString& error) {
    db::LinkOptions& link = request.link;
    link = db::LinkOptions();
    request.connectTimeout = kDefaultConnectTimeout;
    request.commandTimeout = kDefaultReadTimeout;

    // Matched without regard to case; an absent option or "auto" gives Auto, and the error quotes
    // the value as typed.
    const QString compress = p.value(QLatin1String(kCompress)).toLower();
    if (!p.isSet(QLatin1String(kCompress)) || compress == QLatin1String("auto")) {
        link.compression = db::Compression::Auto;
    } else if (compress == QLatin1String("on")) {
        link.compression = db::Compression::On;
    } else if (compress == QLatin1String("off")) {
        link.compression = db::Compression::Off;
    } else {
        error = QStringLiteral("Invalid --compress \"%1\": use auto, on or off.").arg(p.value(QLatin1String(kCompress)));
        return false;
    }

    // Without --ssl-mode the link keeps the mode a fresh db::LinkOptions has; an empty result from
    // sslModeFromName means an unknown name.
    if (p.isSet(QLatin1String(kSslMode))) {
        const auto mode = db::sslModeFromName(p.value(QLatin1String(kSslMode)));
        if (!mode) {
            error = QStringLiteral("Invalid --ssl-mode \"%1\": use disabled, preferred, required, verify-ca or "
                                   "verify-identity.")
                        .arg(p.value(QLatin1String(kSslMode)));
            return false;
        }
        link.sslMode = *mode;
    }
    // A CA file and a verifying mode require each other: either one without the other is an error.
    const bool verifies = link.sslMode == db::SslMode::VerifyCa || link.sslMode == db::SslMode::VerifyIdentity;
    if (p.isSet(QLatin1String(kSslCa))) {
        if (!verifies) {
            error = QStringLiteral("--ssl-ca is used only with --ssl-mode verify-ca or verify-identity.");
            return false;
        }
        // Opened only to show it can be read; the link gets its name, not its contents.
        QFile ca(p.value(QLatin1String(kSslCa)));
        if (!ca.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Cannot read the certificate authority file \"%1\": %2").arg(ca.fileName(), ca.errorString());
            return false;
        }
        link.sslCa = ca.fileName();
    } else if (verifies) {
        error = QStringLiteral("--ssl-mode %1 needs --ssl-ca FILE.").arg(db::sslModeName(link.sslMode));
        return false;
    }

    // The connect timeout is checked first; if it fails, the read timeout is not looked at and
    // error keeps the first message.
    return readSeconds(p, kConnectTimeout, request.connectTimeout, error) &&
           readSeconds(p, kReadTimeout, request.commandTimeout, error);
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
)");
}

}  // namespace exporter
