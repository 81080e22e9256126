/*
 * Reads how the tool reaches its server: the words of --compress, --ssl-mode and --protocol
 * through shared Choices tables, the certificate authority file, the socket and the two timeouts.
 * readLinkOptions() starts from fresh LinkOptions and the tool's timeout defaults, so nothing set
 * before survives, then applies each option given and stops at the first that fails, its message
 * in `error`. --ssl-mode and --ssl-ca are checked together: a verifying mode needs the file, and
 * the file needs such a mode.
 */
#include "cli/LinkCommandLine.h"

#include "cli/Choices.h"
#include "core/Defaults.h"

#include <QFile>

#include <climits>

namespace cli {
namespace {

// The library counts timeouts in milliseconds, in an int.
constexpr int kMaxTimeout = INT_MAX / 1000;

// Only a plain decimal number counts: spaces around it or a leading + are refused whatever toInt
// makes of them, and so are 0 and negatives; "30" gives 30 seconds, " 30" an error.
bool readSeconds(const OptionValues& given, Opt id, int& seconds, QString& error) {
    if (!given.isSet(id)) return true;
    const QString name = option(id).longName();
    const QString text = given.value(id);
    bool ok = false;
    const int value = text.toInt(&ok);
    // kMaxTimeout is INT_MAX / 1000, 2147483 with a 32-bit int, so the value in milliseconds still
    // fits.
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

const Choices<db::Compression>& compressions() {
    // A function-local static: built on the first call and the same object for every later one.
    static const Choices<db::Compression> choices(
        option(Opt::Compress).longName(),
        {{"auto", db::Compression::Auto}, {"on", db::Compression::On}, {"off", db::Compression::Off}});
    return choices;
}

const Choices<db::SslMode>& sslModes() {
    static const Choices<db::SslMode> choices(option(Opt::SslMode).longName(), {{"disabled", db::SslMode::Disabled},
                                                                       {"preferred", db::SslMode::Preferred},
                                                                       {"required", db::SslMode::Required},
                                                                       {"verify-ca", db::SslMode::VerifyCa},
                                                                       {"verify-identity", db::SslMode::VerifyIdentity}});
    return choices;
}

const Choices<db::Protocol>& protocols() {
    static const Choices<db::Protocol> choices(option(Opt::Protocol).longName(),
                                               {{"tcp", db::Protocol::Tcp}, {"socket", db::Protocol::Socket}});
    return choices;
}

bool readLinkOptions(const OptionValues& given, db::ConnectionParams& connection, QString& error) {
    db::LinkOptions& link = connection.link;
    // Reset first; readLogin fills the socket and protocol from the option files only where they
    // are still empty or Default, so values given here win when this runs before it.
    link = db::LinkOptions();
    connection.connectTimeout = core::defaults::ToolConnectTimeout;
    connection.readTimeout = core::defaults::ExportReadTimeout;

    if (given.isSet(Opt::Compress)) {
        const auto c = compressions().read(given.value(Opt::Compress), error);
        if (!c) return false;
        link.compression = *c;
    }
    if (given.isSet(Opt::SslMode)) {
        const auto mode = sslModes().read(given.value(Opt::SslMode), error);
        if (!mode) return false;
        link.sslMode = *mode;
    }
    if (given.isSet(Opt::Socket)) link.socket = given.value(Opt::Socket);
    if (given.isSet(Opt::Protocol)) {
        // The clients know these two words too, but only on Windows.
        const QString word = given.value(Opt::Protocol);
        // Compared without regard to case, so PIPE or Memory get this message too instead of
        // Choices' own refusal.
        if (word.compare(QLatin1String("pipe"), Qt::CaseInsensitive) == 0 ||
            word.compare(QLatin1String("memory"), Qt::CaseInsensitive) == 0) {
            error = QStringLiteral("--protocol ") + word + QStringLiteral(" works only on Windows: use tcp or socket.");
            return false;
        }
        const auto protocol = protocols().read(word, error);
        if (!protocol) return false;
        link.protocol = *protocol;
    }
    // Known only once --ssl-mode is read: with disabled, preferred or required, --ssl-ca is
    // refused.
    const bool verifies = link.sslMode == db::SslMode::VerifyCa || link.sslMode == db::SslMode::VerifyIdentity;
    if (given.isSet(Opt::SslCa)) {
        if (!verifies) {
            error = QStringLiteral("--ssl-ca is used only with --ssl-mode verify-ca or verify-identity.");
            return false;
        }
        QFile ca(given.value(Opt::SslCa));
        // The file is opened only to show it can be read; the link keeps its name, not its
        // content.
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

    // The connect timeout is read first; a bad value stops there, and anything not read keeps the
    // default set above.
    return readSeconds(given, Opt::ConnectTimeout, connection.connectTimeout, error) &&
           readSeconds(given, Opt::ReadTimeout, connection.readTimeout, error);
}

QString linkHelpText() {
    return QStringLiteral(R"(
--compress auto compresses over TCP to an address that is neither this
machine's nor in a private range, where the network sets the speed.
"localhost" (and no --server) is the Unix socket, then 127.0.0.1 over TCP.
)");
}

}  // namespace cli
