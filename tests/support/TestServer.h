#pragma once

#include "db/Connection.h"
#include "db/ConnectionParams.h"

#include <QString>
#include "support/QtPrinters.h"
#include <gtest/gtest.h>

namespace testsupport {

// The servers scripts/test starts, found through its environment.
bool serverAvailable();
unsigned serverPort();       // with TLS
unsigned plainServerPort();  // without TLS
unsigned otherNamePort();    // with TLS, its certificate for another host name
// For tests that hold a server-wide lock, so that the others' exports do not
// wait on it; the main server where there is none.
unsigned locksPort();
// A server whose init_connect says "SET NAMES latin1" and whose sessions
// start with a row limit of 2 and padded CHAR values; 0 when not started.
unsigned oddServerPort();
// Its login without SUPER, to which init_connect applies.
db::ConnectionParams limitedLogin(const QString& database);
QString authorityFile();     // the authority that signed both certificates
QString otherAuthorityFile();  // an authority that signed neither
// The test user's login; the page's short waits.
db::ConnectionParams login(const QString& database = QString(), unsigned port = 0);

#define REQUIRE_SERVER()                                                                     \
    do {                                                                                     \
        if (!::testsupport::serverAvailable())                                               \
            GTEST_SKIP() << "no test server: STAVRIX_TEST_* is not set (run scripts/test)";  \
    } while (0)

// A database of its own for one test, dropped at the end.
class ScratchDatabase {
public:
    // On the server at `port`; the main one by default.
    explicit ScratchDatabase(unsigned port = 0);
    ~ScratchDatabase();
    const QString& name() const { return name_; }
    db::ConnectionParams login() const { return testsupport::login(name_, port_); }
    // Runs statements as the test user in this database.
    void exec(const QString& sql);

private:
    QString name_;
    unsigned port_ = 0;
    db::Connection admin_;
};

// A TCP port on 127.0.0.1 that nothing listens on.
unsigned closedPort();

}  // namespace testsupport
