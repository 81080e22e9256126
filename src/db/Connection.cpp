#include "db/Connection.h"

#include "db/ConnectionString.h"
#include "db/Errors.h"
#include "db/RecordSet.h"
#include "shell/Failure.h"

#include <mysql.h>
#include <errmsg.h>

namespace db {
namespace {

// A handle with the options every connection of the program uses.
MYSQL* prepare(const Connection& c) {
    MYSQL* m = mysql_init(nullptr);
    if (m == nullptr) throw shell::Failure(CR_OUT_OF_MEMORY, QStringLiteral("Out of memory"));
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const unsigned connectTimeout = c.ConnectionTimeout > 0 ? unsigned(c.ConnectionTimeout) : 0;
    const unsigned commandTimeout = c.CommandTimeout > 0 ? unsigned(c.CommandTimeout) : 0;
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &commandTimeout);
    mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &commandTimeout);
    // Encrypt when the server offers TLS; a server without it is still
    // reached in plain text (no certificate is required of it).
    mysql_ssl_set(m, nullptr, nullptr, nullptr, nullptr, nullptr);
    const unsigned noLocalFiles = 0;
    mysql_options(m, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles);
    return m;
}

}  // namespace

Connection::Connection() = default;

Connection::~Connection() { Close(); }

MYSQL* Connection::handle() const {
    if (handle_ == nullptr)
        throw shell::Failure(kErrNotOpen, QStringLiteral("Operation is not allowed when the object is closed."));
    return handle_;
}

void Connection::raise() const {
    throw shell::Failure(int(mysql_errno(handle_)), QString::fromUtf8(mysql_error(handle_)));
}

void Connection::Open(const QString& connectionString) {
    if (handle_ != nullptr)
        throw shell::Failure(kErrNotOpen, QStringLiteral("Operation is not allowed when the object is open."));
    const ConnectionParams p = parseConnectionString(connectionString);
    const QByteArray user = p.user.toUtf8();
    const QByteArray password = p.password.toUtf8();
    const QByteArray database = p.database.toUtf8();
    const char* db = database.isEmpty() ? nullptr : database.constData();

    auto attempt = [&](const QByteArray& host) {
        MYSQL* m = prepare(*this);
        if (mysql_real_connect(m, host.constData(), user.constData(), password.constData(), db, p.port,
                               nullptr, 0) == nullptr) {
            shell::Failure f(int(mysql_errno(m)), QString::fromUtf8(mysql_error(m)));
            mysql_close(m);
            throw f;
        }
        return m;
    };

    const QByteArray host = p.server.isEmpty() ? QByteArrayLiteral("localhost") : p.server.toUtf8();
    try {
        handle_ = attempt(host);
    } catch (const shell::Failure& f) {
        // The library takes "localhost" as its Unix socket. A server that is
        // reachable only by TCP (a container, a tunnel) must still connect.
        if (host != "localhost" || f.number() != CR_CONNECTION_ERROR) throw;
        handle_ = attempt(QByteArrayLiteral("127.0.0.1"));
    }
}

std::unique_ptr<RecordSet> Connection::Execute(const QString& statement) {
    auto rs = std::make_unique<RecordSet>();
    rs->Open(statement, *this, adOpenStatic, adLockReadOnly);
    return rs;
}

void Connection::Close() {
    if (handle_ != nullptr) mysql_close(handle_);
    handle_ = nullptr;
}

QString Connection::cipher() const {
    const char* c = handle_ ? mysql_get_ssl_cipher(handle_) : nullptr;
    return c ? QString::fromLatin1(c) : QString();
}

}  // namespace db
