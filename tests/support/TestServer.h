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
    ScratchDatabase();
    ~ScratchDatabase();
    const QString& name() const { return name_; }
    db::ConnectionParams login() const { return testsupport::login(name_); }
    // Runs statements as the test user in this database.
    void exec(const QString& sql);

private:
    QString name_;
    db::Connection admin_;
};

// A TCP port on 127.0.0.1 that nothing listens on.
unsigned closedPort();

}  // namespace testsupport
