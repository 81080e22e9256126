/*
 * Fills the export's login from the command line first, then the option files, then the settings
 * the wizard stored, with the tool's defaults last for server and port. readLogin() picks server,
 * user, database and port that way, takes the socket and protocol from the option files only where
 * they are still unset, checks a port given on the command line and ends with readPassword(). The
 * password comes from the first of -p (asked for later), --password, --password-file, the option
 * files and the settings, and a password file with -p or --password is refused.
 */
#include "cli/LoginCommandLine.h"

#include "cli/CommandLine.h"
#include "core/Defaults.h"
#include "core/Failure.h"
#include "platform/Settings.h"

#include <QFile>

namespace cli {
namespace {

bool readPassword(const OptionValues& given, const ClientArguments& client, const db::OptionFileLogin& files,
                  const platform::Settings& settings, ExportCommand& job, QString& error) {
    QString& password = job.request.connection.password;
    // Only a password file given together with -p or --password is caught here.
    if (client.password != ClientArguments::Password::NotGiven && given.isSet(Opt::PasswordFile)) {
        error = QStringLiteral("Give the password one way: -p, --password=VALUE or --password-file.");
        return false;
    }
    if (client.password == ClientArguments::Password::Ask) {
        // Nothing is read now: the job is only marked to ask for the password, and `password`
        // stays as it was.
        job.askPassword = true;
    } else if (client.password == ClientArguments::Password::Given) {
        password = client.passwordValue;
        job.warnings << QStringLiteral("warning: a password on the command line can be seen by other users of this "
                                       "machine; -p asks for it instead.");
    } else if (given.isSet(Opt::PasswordFile)) {
        QFile f(given.value(Opt::PasswordFile));
        if (!f.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Cannot read the password file \"") + f.fileName() + QStringLiteral("\": ") +
                    f.errorString();
            return false;
        }
        // Only the first line counts, its line ends chopped: a file holding "secret\r\n" gives
        // secret, and an empty file an empty password.
        QByteArray line = f.readLine();
        while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
        password = QString::fromUtf8(line);
    } else if (!files.password.isEmpty()) {
        // An empty password in the option files counts as none and falls through to the settings.
        password = files.password;
    } else {
        password = settings.read(QLatin1String(platform::keys::Password), QString());
    }
    return true;
}

}  // namespace

bool readLogin(const OptionValues& given, const ClientArguments& client, const db::OptionFileLogin& files,
               const platform::Settings& settings, ExportCommand& job, QString& error, const QString& usage) {
    db::ConnectionParams& login = job.request.connection;
    const auto pick = [&](Opt id, const QString& fromFile, const char* key, const QString& def) {
        // The tool's own group may say "server=" as the command line does;
        // the client groups' "host=" comes after it.
        if (given.isSet(id)) return given.value(id);
        // An empty value from the option files falls through to the settings, and only then to the
        // default.
        return fromFile.isEmpty() ? settings.read(QLatin1String(key), def) : fromFile;
    };
    login.server = pick(Opt::Server, files.host, platform::keys::Server, QLatin1String(core::defaults::Server));
    login.user = pick(Opt::User, files.user, platform::keys::User, QString());
    login.database = pick(Opt::Database, files.database, platform::keys::Database, QString());
    // A port of 0 from the option files counts as not given.
    login.port = pick(Opt::Port, files.port != 0 ? QString::number(files.port) : QString(), platform::keys::Port,
                      QLatin1String(core::defaults::Port));
    if (login.link.socket.isEmpty()) login.link.socket = files.socket;
    if (login.link.protocol == db::Protocol::Default) login.link.protocol = files.protocol;
    // Only a port from the command line is checked; portNumber throws a Failure for one it cannot
    // use, and its description is followed by the usage text.
    if (given.isSet(Opt::Port)) {
        try {
            db::portNumber(login.port);
        } catch (const core::Failure& f) {
            error = f.description() + usage;
            return false;
        }
    }
    return readPassword(given, client, files, settings, job, error);
}

}  // namespace cli
