#include "db/Connection.h"

#include "core/Failure.h"
#include "db/ConnectFailure.h"
#include "db/Errors.h"
#include "db/Interrupt.h"
#include "db/RecordSet.h"
#include "db/Route.h"
#include "db/ServerErrors.h"

#include <QFile>

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

namespace db {
namespace {

// The error the waits of the connection this thread is opening saw last:
// a connect's own (the library reports only the EINPROGRESS it was left
// with) or ETIMEDOUT. Null while no connection is being opened. Per thread
// for the same reason as the interrupt: the library's MARIADB_OPT_IO_WAIT
// hook has no user pointer.
thread_local int* waitError = nullptr;

class WaitErrorScope {
public:
    WaitErrorScope() : previous_(waitError) { waitError = &error; }
    ~WaitErrorScope() { waitError = previous_; }
    WaitErrorScope(const WaitErrorScope&) = delete;
    WaitErrorScope& operator=(const WaitErrorScope&) = delete;
    int error = 0;

private:
    int* previous_;
};

// A socket that has no peer yet is one whose connect is under way.
bool connecting(my_socket socket) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    return ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) != 0 && errno == ENOTCONN;
}

// After the wait for a connect: its error, kept for the failure's cause.
// The library would read it next and report the errno its connect left;
// failing the wait with that errno makes the same report.
int connectOutcome(my_socket socket, int enteredErrno) {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error == 0) return 1;
    *waitError = error;
    errno = enteredErrno;
    return -1;
}

// Every wait of the library on a socket comes here: it waits for the socket
// and for the thread's interrupt, so a cancel ends a connect or a read at
// once. The socket is recorded so a cancel can also shut it down.
int waitForIo(my_socket socket, my_bool isRead, int timeoutMs) {
    const int enteredErrno = errno;
    const bool connect = waitError != nullptr && !isRead && connecting(socket);
    errno = enteredErrno;
    Interrupt* interrupt = InterruptScope::current();
    pollfd fds[2] = {{socket, short(isRead ? POLLIN : POLLOUT), 0}, {-1, POLLIN, 0}};
    nfds_t count = 1;
    if (interrupt != nullptr && interrupt->descriptor() >= 0) {
        interrupt->watchSocket(socket);
        fds[1].fd = interrupt->descriptor();
        count = 2;
    }
    int rc;
    do {
        rc = ::poll(fds, count, timeoutMs);
    } while (rc < 0 && errno == EINTR && !(interrupt && interrupt->isSet()));
    if (count == 2 && (fds[1].revents != 0 || (rc < 0 && interrupt->isSet()))) {
        errno = EINTR;
        return -1;
    }
    if (rc == 0) {
        errno = ETIMEDOUT;
        if (waitError != nullptr) *waitError = ETIMEDOUT;
    }
    if (rc > 0 && connect) return connectOutcome(socket, enteredErrno);
    return rc > 0 ? 1 : rc;
}

// A handle with the options every connection of the program uses.
MYSQL* prepare(const ConnectionParams& p, bool compress) {
    MYSQL* m = mysql_init(nullptr);
    if (m == nullptr) throw core::Failure(core::serverError(CR_OUT_OF_MEMORY), QStringLiteral("Out of memory"));
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_optionsv(m, MARIADB_OPT_IO_WAIT, &waitForIo);
    const unsigned connectTimeout = p.connectTimeout > 0 ? unsigned(p.connectTimeout) : 0;
    const unsigned readTimeout = p.readTimeout > 0 ? unsigned(p.readTimeout) : 0;
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &readTimeout);
    if (compress) mysql_options(m, MYSQL_OPT_COMPRESS, nullptr);
    const unsigned noLocalFiles = 0;
    mysql_options(m, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles);

    const SslMode mode = p.link.sslMode;
    if (mode == SslMode::Disabled) return m;
    // Encrypt when the server offers TLS; a server without it is still
    // reached in plain text (no certificate is required of it).
    mysql_ssl_set(m, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (mode == SslMode::Preferred) return m;
    if (mode == SslMode::VerifyCa || mode == SslMode::VerifyIdentity) {
        if (p.link.sslCa.isEmpty()) {
            mysql_close(m);
            throw core::Failure(core::UsageError::LinkOptions, QStringLiteral("SSL mode \"") + sslModeName(mode) +
                                                     QStringLiteral("\" needs a certificate authority file."));
        }
        mysql_options(m, MYSQL_OPT_SSL_CA, QFile::encodeName(p.link.sslCa).constData());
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
    return core::Failure(AccessError::NotEncrypted, QStringLiteral("The server did not encrypt the connection, and SSL mode \"") +
                                               sslModeName(mode) + QStringLiteral("\" requires encryption."));
}

// The server could not be reached at all, so another address may serve.
bool unreachable(const core::Failure& f) {
    return f.code() == core::serverError(CR_CONNECTION_ERROR) || f.code() == core::serverError(CR_CONN_HOST_ERROR);
}

// The login as the library takes it.
struct Login {
    QByteArray user;
    QByteArray password;
    QByteArray database;
    unsigned port = 0;
};

// The failure of a connect that did not open, after the handle is gone: a
// ConnectFailure when the server could not be reached on the route.
[[noreturn]] void raiseConnectFailure(MYSQL* m, SslMode mode, const Route& route, unsigned port, int seen) {
    const Interrupt* interrupt = InterruptScope::current();
    const bool cancelled = interrupt != nullptr && interrupt->isSet();
    const bool stripped =
        needsEncryption(mode) && mysql_errno(m) == CR_SSL_CONNECTION_ERROR && !(m->server_capabilities & CLIENT_SSL);
    const core::Failure f = stripped    ? notEncrypted(mode)
                            : cancelled ? core::cancelled()
                                        : core::Failure(core::serverError(int(mysql_errno(m))),
                                                        QString::fromUtf8(mysql_error(m)));
    mysql_close(m);
    if (!stripped && !cancelled)
        if (const std::optional<ConnectAttempt> a = connectAttempt(route, port, f, seen))
            throw ConnectFailure(f, {*a});
    throw f;
}

// Opens a connection on one route, or throws why not.
MYSQL* connectOn(const ConnectionParams& p, const Login& login, const Route& route) {
    Interrupt* interrupt = InterruptScope::current();
    // Cancelled already: nothing is sent, not even the first packet.
    if (interrupt != nullptr && interrupt->isSet()) core::raiseCancelled();
    MYSQL* m = prepare(p, route.compress);
    // The route says which way, whatever the library would choose.
    const unsigned protocol = route.socket.isEmpty() ? MYSQL_PROTOCOL_TCP : MYSQL_PROTOCOL_SOCKET;
    mysql_options(m, MYSQL_OPT_PROTOCOL, &protocol);
    const QByteArray socket = QFile::encodeName(route.socket);
    WaitErrorScope waits;
    const bool opened =
        mysql_real_connect(m, route.host.toUtf8().constData(), login.user.constData(), login.password.constData(),
                           login.database.isEmpty() ? nullptr : login.database.constData(), login.port,
                           socket.isEmpty() ? nullptr : socket.constData(), 0) != nullptr;
    // The socket the waits recorded is closed or kept below; either way
    // a cancel must no longer shut it down through the waits' record.
    if (interrupt != nullptr) interrupt->forgetSocket(opened ? mysql_get_socket(m) : -1);
    if (!opened) raiseConnectFailure(m, p.link.sslMode, route, login.port, waits.error);
    // Checked here too, whatever the library let through.
    if (needsEncryption(p.link.sslMode) && mysql_get_ssl_cipher(m) == nullptr) {
        mysql_close(m);
        throw notEncrypted(p.link.sslMode);
    }
    return m;
}

// Holds the signals that may come to this thread while it lives, such as
// the wake a cancel sends to cut a write into a pipe short: the library
// sleeps between the tries of its connect, and a sleep a signal ends makes
// it try again and give up with the connect still under way. Faults are
// left alone; a stop signal goes to another thread of the process.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        ::sigfillset(&held);
        for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) ::sigdelset(&held, fault);
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

}  // namespace

Connection::Connection() = default;

Connection::~Connection() { Close(); }

MYSQL* Connection::handle() const {
    if (handle_ == nullptr) raiseClosed();
    return handle_;
}

void Connection::raise() const {
    throw core::Failure(core::serverError(int(mysql_errno(handle_))), QString::fromUtf8(mysql_error(handle_)));
}

void Connection::open(const ConnectionParams& p) {
    if (handle_ != nullptr)
        throw core::Failure(AccessError::AlreadyOpen, QStringLiteral("Operation is not allowed when the object is open."));
    const Login login{p.user.toUtf8(), p.password.toUtf8(), p.database.toUtf8(), portNumber(p.port)};
    const QList<Route> routes = routesTo(p.server, p.link);
    QList<ConnectAttempt> tried;
    for (qsizetype i = 0; handle_ == nullptr; ++i) {
        try {
            handle_ = connectOn(p, login, routes[i]);
        } catch (const core::Failure& f) {
            const auto* unreached = dynamic_cast<const ConnectFailure*>(&f);
            if (unreached != nullptr) tried << unreached->attempts();
            // Like the library with the addresses of one name: the next one
            // when this one cannot be reached. "localhost" is its Unix socket,
            // then 127.0.0.1 for a server reachable only by TCP.
            if (i + 1 < routes.size() && unreachable(f)) continue;
            if (unreached == nullptr) throw;
            throw ConnectFailure(f, tried);
        }
    }
    if (Interrupt* interrupt = InterruptScope::current()) {
        interrupt_ = interrupt;
        socket_ = mysql_get_socket(handle_);
        interrupt_->watchSocket(socket_);
    }
}

std::unique_ptr<RecordSet> Connection::Execute(const QString& statement) {
    auto rs = std::make_unique<RecordSet>();
    rs->Open(statement, *this);
    return rs;
}

void Connection::send(const QString& statement) {
    MYSQL* m = handle();
    const QByteArray sql = statement.toUtf8();
    if (mysql_send_query(m, sql.constData(), static_cast<unsigned long>(sql.size())) != 0) raise();
}

void Connection::skipSent() {
    MYSQL* m = handle();
    if (mysql_read_query_result(m) != 0) raise();
    if (MYSQL_RES* r = mysql_store_result(m)) mysql_free_result(r);
    if (mysql_errno(m) != 0) raise();
}

void Connection::Close() {
    if (interrupt_ != nullptr) interrupt_->forgetSocket(socket_);
    interrupt_ = nullptr;
    socket_ = -1;
    if (handle_ != nullptr) mysql_close(handle_);
    handle_ = nullptr;
}

QString Connection::cipher() const {
    const char* c = handle_ ? mysql_get_ssl_cipher(handle_) : nullptr;
    return c ? QString::fromLatin1(c) : QString();
}

unsigned long Connection::threadId() const { return mysql_thread_id(handle()); }

void endConnections(const ConnectionParams& params, const std::vector<unsigned long>& threadIds) {
    if (threadIds.empty()) return;
    // Runs after a cancel: this connection must not be cut short by it.
    InterruptScope uninterruptible(nullptr);
    SignalsHeld held;
    ConnectionParams bounded = params;
    bounded.connectTimeout = std::min(params.connectTimeout > 0 ? params.connectTimeout : kEndConnectionsTimeout,
                                      kEndConnectionsTimeout);
    bounded.readTimeout = bounded.connectTimeout;
    Connection killer;
    killer.open(bounded);
    for (const unsigned long id : threadIds) {
        try {
            killer.Execute(QStringLiteral("KILL CONNECTION ") + QString::number(id));
        } catch (const core::Failure& f) {
            // Gone already: the server ended the connection and its statement.
            if (f.code() != core::serverError(server::kUnknownThread)) throw;
        }
    }
}

}  // namespace db
