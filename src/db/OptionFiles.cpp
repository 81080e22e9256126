#include "db/OptionFiles.h"

#include <QFile>

#include <mysql.h>

namespace db {
namespace {

// The library reads option files only inside mysql_real_connect. So a
// handle that must fail before any I/O asks for them: the named-pipe
// protocol does not exist on this platform. A file may set protocol= and
// override that; the host and socket given here then still fail at once,
// without a packet sent: the kernel refuses a TCP connection to a
// multicast address, and the socket path does not exist.
constexpr const char* kNowhereHost = "224.0.0.1";
constexpr unsigned kNowherePort = 9;
constexpr const char* kNowhereSocket = "/nonexistent/stavrix-option-files.sock";

void readInto(OptionFileLogin& login, const char* file, const QByteArray& group) {
    MYSQL* m = mysql_init(nullptr);
    if (m == nullptr) return;
    if (file != nullptr) mysql_options(m, MYSQL_READ_DEFAULT_FILE, file);
    mysql_options(m, MYSQL_READ_DEFAULT_GROUP, group.constData());
    const unsigned protocol = MYSQL_PROTOCOL_PIPE;
    mysql_options(m, MYSQL_OPT_PROTOCOL, &protocol);
    const unsigned timeout = 1;
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // CLIENT_REMEMBER_OPTIONS keeps what the files set past the failed connect.
    if (mysql_real_connect(m, kNowhereHost, nullptr, nullptr, nullptr, kNowherePort, kNowhereSocket,
                           CLIENT_REMEMBER_OPTIONS) != nullptr) {
        // Cannot happen; if it ever did, nothing of it is used.
        mysql_close(m);
        return;
    }
    // What the files set is in the handle's options; the library has no
    // call that reads these back.
    const st_mysql_options& o = m->options;
    const auto take = [](QString& into, const char* value) {
        if (value != nullptr && *value != '\0') into = QString::fromUtf8(value);
    };
    take(login.host, o.host);
    take(login.user, o.user);
    take(login.password, o.password);
    take(login.database, o.db);
    if (o.port != 0) login.port = o.port;
    mysql_close(m);
}

}  // namespace

OptionFileLogin readOptionFiles(const OptionFileChoice& choice) {
    OptionFileLogin login;
    if (choice.none) return login;
    const QByteArray group = choice.group.toUtf8();
    if (!choice.onlyFile.isEmpty())
        readInto(login, QFile::encodeName(choice.onlyFile).constData(), group);
    else
        readInto(login, nullptr, group);
    if (!choice.extraFile.isEmpty()) readInto(login, QFile::encodeName(choice.extraFile).constData(), group);
    return login;
}

}  // namespace db
