/*
 * Reads the test servers' locations and logins from STAVRIX_TEST_* environment variables, where an
 * unset port reads as 0. It builds connection parameters from them. ScratchDatabase creates a
 * uniquely named utf8mb4 database over an admin connection and drops it when destroyed; closedPort
 * finds a loopback port that nothing listens on.
 */
#include "support/TestServer.h"

#include "db/RecordSet.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace testsupport {

// Both host and port must be non-empty.
bool serverAvailable() {
    return !qEnvironmentVariableIsEmpty("STAVRIX_TEST_HOST") && !qEnvironmentVariableIsEmpty("STAVRIX_TEST_PORT");
}

// toUInt gives 0 for an unset or non-numeric variable.
unsigned serverPort() { return qEnvironmentVariable("STAVRIX_TEST_PORT").toUInt(); }
unsigned plainServerPort() { return qEnvironmentVariable("STAVRIX_TEST_PLAIN_PORT").toUInt(); }
unsigned otherNamePort() { return qEnvironmentVariable("STAVRIX_TEST_OTHER_NAME_PORT").toUInt(); }
unsigned oddServerPort() { return qEnvironmentVariable("STAVRIX_TEST_ODD_PORT").toUInt(); }
unsigned locksPort() {
    const unsigned port = qEnvironmentVariable("STAVRIX_TEST_LOCKS_PORT").toUInt();
    // Without a separate locks server, this falls back to the main one.
    return port ? port : serverPort();
}

db::ConnectionParams limitedLogin(const QString& database) {
    // When the odd server's port is 0, login() uses serverPort() instead.
    db::ConnectionParams p = login(database, oddServerPort());
    p.user = QStringLiteral("limited");
    p.password = QStringLiteral("limited-test");
    return p;
}
QString authorityFile() { return qEnvironmentVariable("STAVRIX_TEST_CA"); }
QString otherAuthorityFile() { return qEnvironmentVariable("STAVRIX_TEST_OTHER_CA"); }

db::ConnectionParams login(const QString& database, unsigned port) {
    db::ConnectionParams p;
    p.server = qEnvironmentVariable("STAVRIX_TEST_HOST");
    p.user = qEnvironmentVariable("STAVRIX_TEST_USER");
    p.password = qEnvironmentVariable("STAVRIX_TEST_PASSWORD");
    p.database = database;
    // Port 0 selects the main server.
    p.port = QString::number(port ? port : serverPort());
    return p;
}

ScratchDatabase::ScratchDatabase(unsigned port) : port_(port) {
    static std::atomic<int> counter{0};
    // Process id plus a per-process counter, e.g. pid 4242's third database is stavrix_t4242_3, so
    // parallel test processes and several scratch databases in one process do not collide.
    name_ = QStringLiteral("stavrix_t%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    admin_.open(testsupport::login(QString(), port));
    // Drops any database left with the same name, then creates it. USE makes later exec() calls
    // run inside it, since the admin connection was opened without a database.
    exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name_));
    exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(name_));
    exec(QStringLiteral("USE `%1`").arg(name_));
}

ScratchDatabase::~ScratchDatabase() {
    // An exception escaping a destructor would terminate the test run, so a failed drop is
    // ignored.
    try {
        exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name_));
    } catch (...) {
    }
}

void ScratchDatabase::exec(const QString& sql) { admin_.Execute(sql); }

// Binding to port 0 lets the kernel pick a free port. Closing the socket without listening leaves
// nothing on it, though another process could bind it later.
unsigned closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);  // bound, never listened on, now free: connecting is refused
    return ntohs(addr.sin_port);
}

}  // namespace testsupport
