#include "db/Connection.h"

#include "db/ConnectionString.h"
#include "db/Errors.h"
#include "db/RecordSet.h"
#include "db/Route.h"
#include "core/Failure.h"

#include <QFile>

#include <mysql.h>
#include <errmsg.h>

namespace db {
namespace {

// A handle with the options every connection of the program uses.
MYSQL* prepare(const Connection& c, bool compress) {
    MYSQL* m = mysql_init(nullptr);
    if (m == nullptr) throw core::Failure(CR_OUT_OF_MEMORY, QStringLiteral("Out of memory"));
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const unsigned connectTimeout = c.ConnectionTimeout > 0 ? unsigned(c.ConnectionTimeout) : 0;
    const unsigned commandTimeout = c.CommandTimeout > 0 ? unsigned(c.CommandTimeout) : 0;
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &commandTimeout);
    mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &commandTimeout);
    if (compress) mysql_options(m, MYSQL_OPT_COMPRESS, nullptr);
    const unsigned noLocalFiles = 0;
    mysql_options(m, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles);

    const SslMode mode = c.Link.sslMode;
    if (mode == SslMode::Disabled) return m;
    // Encrypt when the server offers TLS; a server without it is still
    // reached in plain text (no certificate is required of it).
    mysql_ssl_set(m, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (mode == SslMode::Preferred) return m;
    if (mode == SslMode::VerifyCa || mode == SslMode::VerifyIdentity) {
        if (c.Link.sslCa.isEmpty()) {
            mysql_close(m);
            throw core::Failure(kErrLinkOptions,
                                 QStringLiteral("SSL mode \"%1\" needs a certificate authority file.").arg(sslModeName(mode)));
        }
        mysql_options(m, MYSQL_OPT_SSL_CA, QFile::encodeName(c.Link.sslCa).constData());
    }
    if (mode == SslMode::VerifyIdentity) {
        const my_bool on = 1;
        mysql_options(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    } else {
        // The library refuses a greeting without the TLS offer, before any
        // login is sent, only when it is to check a certificate fingerprint;
        // an empty one asks that and checks nothing once TLS is up.
        mysql_options(m, MARIADB_OPT_TLS_PEER_FP, "");
    }
    return m;
}

bool needsEncryption(SslMode mode) { return mode != SslMode::Disabled && mode != SslMode::Preferred; }

core::Failure notEncrypted(SslMode mode) {
    return core::Failure(kErrNotEncrypted,
                          QStringLiteral("The server did not encrypt the connection, and SSL mode \"%1\" requires encryption.")
                              .arg(sslModeName(mode)));
}

// The server could not be reached at all, so another address may serve.
bool unreachable(const core::Failure& f) {
    return f.number() == CR_CONNECTION_ERROR || f.number() == CR_CONN_HOST_ERROR;
}

}  // namespace

Connection::Connection() = default;

Connection::~Connection() { Close(); }

MYSQL* Connection::handle() const {
    if (handle_ == nullptr) raiseClosed();
    return handle_;
}

void Connection::raise() const {
    throw core::Failure(int(mysql_errno(handle_)), QString::fromUtf8(mysql_error(handle_)));
}

void Connection::Open(const QString& connectionString) {
    if (handle_ != nullptr)
        throw core::Failure(kErrNotOpen, QStringLiteral("Operation is not allowed when the object is open."));
    const ConnectionParams p = parseConnectionString(connectionString);
    const QByteArray user = p.user.toUtf8();
    const QByteArray password = p.password.toUtf8();
    const QByteArray database = p.database.toUtf8();
    const char* db = database.isEmpty() ? nullptr : database.constData();

    const SslMode mode = Link.sslMode;
    auto attempt = [&](const Route& route) {
        MYSQL* m = prepare(*this, route.compress);
        if (mysql_real_connect(m, route.host.toUtf8().constData(), user.constData(), password.constData(), db,
                               p.port, nullptr, 0) == nullptr) {
            const bool stripped = needsEncryption(mode) && mysql_errno(m) == CR_SSL_CONNECTION_ERROR &&
                                  !(m->server_capabilities & CLIENT_SSL);
            core::Failure f = stripped ? notEncrypted(mode)
                                        : core::Failure(int(mysql_errno(m)), QString::fromUtf8(mysql_error(m)));
            mysql_close(m);
            throw f;
        }
        // Checked here too, whatever the library let through.
        if (needsEncryption(mode) && mysql_get_ssl_cipher(m) == nullptr) {
            mysql_close(m);
            throw notEncrypted(mode);
        }
        return m;
    };

    const QList<Route> routes = routesTo(p.server, Link);
    for (qsizetype i = 0; handle_ == nullptr; ++i) {
        try {
            handle_ = attempt(routes[i]);
        } catch (const core::Failure& f) {
            // Like the library with the addresses of one name: the next one
            // when this one cannot be reached. "localhost" is its Unix socket,
            // then 127.0.0.1 for a server reachable only by TCP.
            if (i + 1 >= routes.size() || !unreachable(f)) throw;
        }
    }
}

std::unique_ptr<RecordSet> Connection::Execute(const QString& statement) {
    auto rs = std::make_unique<RecordSet>();
    rs->Open(statement, *this, adOpenStatic);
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
