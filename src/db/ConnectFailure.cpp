#include "db/ConnectFailure.h"

#include "db/Route.h"

#include <QFile>
#include <QRegularExpression>

#include <errmsg.h>

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db {
namespace {

QString lowerFirst(const char* text) {
    QString s = QString::fromLocal8Bit(text);
    if (!s.isEmpty()) s[0] = s[0].toLower();
    return s;
}

// What a connect's errno means for someone who tried to reach a server.
QString errnoCause(int error) {
    static constexpr std::pair<int, const char*> kWords[] = {
        {ECONNREFUSED, "connection refused"}, {ETIMEDOUT, "timed out"},
        {EHOSTUNREACH, "no route to host"},   {ENETUNREACH, "network unreachable"},
        {ECONNRESET, "connection reset"},     {EACCES, "permission denied"},
        {EPERM, "permission denied"},         {ENOENT, "no such socket"},
    };
    for (const auto& [e, words] : kWords)
        if (e == error) return QLatin1String(words);
    return lowerFirst(std::strerror(error));
}

// What a failed look-up of the host name means.
QString lookupCause(int error) {
    if (error == EAI_NONAME || error == EAI_NODATA) return QStringLiteral("no such host");
    return lowerFirst(::gai_strerror(error));
}

// The library's texts for these failures end in the system's number, as
// "Can't connect to server on '127.0.0.1' (111)"; 0 when there is none.
int trailingNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral("\\((-?\\d+)\\)\\s*$"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Why a Unix socket could not be reached, from what the path is now.
QString socketCause(const QString& path, int libraryError) {
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &st) != 0) return errno == EACCES ? errnoCause(EACCES) : errnoCause(ENOENT);
    if (!S_ISSOCK(st.st_mode)) return QStringLiteral("not a socket");
    if (::access(name.constData(), R_OK | W_OK) != 0) return errnoCause(EACCES);
    return errnoCause(libraryError != 0 ? libraryError : ECONNREFUSED);
}

QString routeText(const Route& route, unsigned port) {
    if (!route.socket.isEmpty()) return QStringLiteral("the socket ") + route.socket;
    return route.host + QStringLiteral(" port ") + QString::number(port != 0 ? port : defaultPort());
}

}  // namespace

ConnectFailure::ConnectFailure(const core::Failure& last, QList<ConnectAttempt> attempts)
    : core::Failure(last.code(), last.description()), attempts_(std::move(attempts)) {
    explain(describeConnectFailure(*this));
}

QString describeConnectFailure(const core::Failure& failure) {
    const auto* connect = dynamic_cast<const ConnectFailure*>(&failure);
    if (connect == nullptr || connect->attempts().isEmpty()) return failure.description();
    QString line;
    for (const ConnectAttempt& a : connect->attempts())
        line += (line.isEmpty() ? QStringLiteral("Cannot connect to ") : QStringLiteral("; nor to ")) + a.route +
                QStringLiteral(": ") + a.cause;
    return line + QLatin1Char('.');
}

std::optional<ConnectAttempt> connectAttempt(const Route& route, unsigned port, const core::Failure& failure,
                                             int waitError) {
    const int number = core::serverNumber(failure.code());
    const bool notReached = number == CR_CONNECTION_ERROR || number == CR_CONN_HOST_ERROR;
    const bool lost = number == CR_SERVER_LOST || number == CR_SERVER_GONE_ERROR;
    QString cause;
    if (waitError == ETIMEDOUT && (notReached || lost))
        cause = errnoCause(ETIMEDOUT);  // no answer in time, before or after the link was made
    else if (number == CR_UNKNOWN_HOST)
        cause = lookupCause(trailingNumber(failure.description()));
    else if (notReached && !route.socket.isEmpty())
        cause = socketCause(route.socket, trailingNumber(failure.description()));
    else if (const int error = waitError != 0 ? waitError : trailingNumber(failure.description());
             notReached && error != 0 && error != EINPROGRESS)
        // The library's number is the one its connect left, EINPROGRESS
        // after a wait; the waits saw the real one.
        cause = errnoCause(error);
    if (cause.isEmpty()) return std::nullopt;
    return ConnectAttempt{routeText(route, port), cause};
}

}  // namespace db
