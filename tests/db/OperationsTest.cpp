/*
 * Checks that db::CanConnect answers true only for a login that works, and false rather than
 * throwing for a wrong password, a closed port or a port that is not a number; that separators and
 * braces in a user and password reach the server unchanged; and that db::ListTables throws on a
 * connection never opened.
 */
#include "db/Connection.h"
#include "db/ConnectionParams.h"
#include "db/Operations.h"
#include "db/RecordSet.h"
#include "core/Failure.h"
#include "support/TestServer.h"

using testsupport::ScratchDatabase;

TEST(CanConnect, TrueOnlyWhenTheLoginWorks) {
    REQUIRE_SERVER();
    EXPECT_TRUE(db::CanConnect(testsupport::login()));
    auto s = testsupport::login();
    s.password = QStringLiteral("wrong");
    EXPECT_FALSE(db::CanConnect(s));
    EXPECT_FALSE(db::CanConnect(testsupport::login(QString(), testsupport::closedPort())));
    s = testsupport::login();
    s.port = QStringLiteral("abc");
    EXPECT_FALSE(db::CanConnect(s));  // never "the default port" instead
}

TEST(CanConnect, PasswordWithSeparatorsAndBracesLogsIn) {
    REQUIRE_SERVER();
    ScratchDatabase scratch;
    const QString user = QStringLiteral("odd;user{");
    // Semicolons, braces and equals signs must reach the server as they are, not be read as
    // separators.
    const QString password = QStringLiteral("p;w{x}=y}");
    scratch.exec(QStringLiteral("DROP USER IF EXISTS 'odd;user{'@'%'"));
    scratch.exec(QStringLiteral("CREATE USER 'odd;user{'@'%' IDENTIFIED BY 'p;w{x}=y}'"));
    scratch.exec(QStringLiteral("GRANT SELECT ON `%1`.* TO 'odd;user{'@'%'").arg(scratch.name()));
    auto s = scratch.login();
    s.user = user;
    s.password = password;
    EXPECT_TRUE(db::CanConnect(s));
    // The same password with the last brace dropped must fail, so the whole text is what is
    // compared.
    s.password = QStringLiteral("p;w{x}=y");
    EXPECT_FALSE(db::CanConnect(s));
    // A user exists across the server, not just in the scratch database, so it is dropped at the
    // end.
    scratch.exec(QStringLiteral("DROP USER 'odd;user{'@'%'"));
}

TEST(ListTables, NeverOpenedConnectionFailsWithoutNames) {
    db::Connection c;
    EXPECT_THROW(db::ListTables(c), core::Failure);
}
