/*
 * Checks that BuildConnectionString turns the login fields of a WizardState into an ODBC
 * connection string. It also checks that parseConnectionString reads such text back, throwing
 * core::Failure with a one-line description on bad input. The login helper fills in the five
 * fields used, and failureOf returns the thrown description as a string. Round trips show that
 * wrapping values in braces keeps them intact.
 */
#include "db/ConnectionString.h"
#include "db/Identifier.h"
#include "core/Failure.h"

#include <gtest/gtest.h>

using db::BuildConnectionString;
using db::parseConnectionString;

namespace {

state::WizardState login(const QString& server, const QString& user, const QString& password,
                         const QString& database, const QString& port) {
    state::WizardState s;
    s.Server = server;
    s.User = user;
    s.Password = password;
    s.Database = database;
    s.Port = port;
    return s;
}

QString failureOf(const QString& text) {
    try {
        parseConnectionString(text);
    } catch (const core::Failure& f) {
        return f.description();
    }
    return QStringLiteral("(no failure)");
}

}  // namespace

TEST(ConnectionString, OrdinaryValuesAsTyped) {
    // Every key is written in a fixed order, even when its value is empty.
    EXPECT_EQ(BuildConnectionString(login("localhost", "root", "secret", "shop", "3306")),
              QStringLiteral("DRIVER={MySQL ODBC 5.1 Driver};SERVER=localhost;USER=root;PASSWORD=secret;"
                             "DATABASE=shop;PORT=3306;"));
    EXPECT_EQ(BuildConnectionString(login("", "", "", "", "")),
              QStringLiteral("DRIVER={MySQL ODBC 5.1 Driver};SERVER=;USER=;PASSWORD=;DATABASE=;PORT=;"));
    // Values with "=", "}" or blanks but no ";" or "{" stay unwrapped.
    EXPECT_EQ(BuildConnectionString(login(" h ", "a=b", "x}y", "d", "33")),
              QStringLiteral("DRIVER={MySQL ODBC 5.1 Driver};SERVER= h ;USER=a=b;PASSWORD=x}y;DATABASE=d;PORT=33;"));
}

TEST(ConnectionString, ValuesWithSemicolonOrBraceAreWrappedAndArriveIntact) {
    const auto s = login("db.example", "we;ird", "p;a{s}s=1", "{shop}", "3306");
    const QString text = BuildConnectionString(s);
    // A value with ; or { is wrapped in braces, and each } inside it is doubled. p;a{s}s=1 becomes
    // {p;a{s}}s=1}, {shop} becomes {{shop}}}, and the parser undoes this exactly.
    EXPECT_EQ(text, QStringLiteral("DRIVER={MySQL ODBC 5.1 Driver};SERVER=db.example;USER={we;ird};"
                                   "PASSWORD={p;a{s}}s=1};DATABASE={{shop}}};PORT=3306;"));
    const auto p = parseConnectionString(text);
    EXPECT_EQ(p.server, s.Server);
    EXPECT_EQ(p.user, s.User);
    EXPECT_EQ(p.password, s.Password);
    EXPECT_EQ(p.database, s.Database);
    EXPECT_EQ(p.port, 3306u);
}

TEST(ConnectionString, ParsingFollowsOdbcRules) {
    // Keys match without regard to case and also match the aliases uid, PWD and db. Blanks before
    // a key are dropped, blanks inside a value are kept, and the empty pair ;; is skipped.
    const auto p = parseConnectionString(
        QStringLiteral("driver={mysql odbc 5.1 driver}; Server=h;uid=u;PWD= p ;db=d;;port=1;"));
    EXPECT_EQ(p.server, QStringLiteral("h"));
    EXPECT_EQ(p.user, QStringLiteral("u"));
    EXPECT_EQ(p.password, QStringLiteral(" p "));
    EXPECT_EQ(p.database, QStringLiteral("d"));
    EXPECT_EQ(p.port, 1u);
    // An empty PORT reads back as 0.
    EXPECT_EQ(parseConnectionString(BuildConnectionString(login("", "", "", "", ""))).port, 0u);
}

TEST(ConnectionString, RejectsOtherDriversAndBadPorts) {
    // Any other driver is refused with a not-found message that names it, and a string without a
    // driver gets a message of its own.
    EXPECT_EQ(failureOf(QStringLiteral("DRIVER={SQL Server};SERVER=h;")),
              QStringLiteral("Data source name not found and no default driver specified: {SQL Server}"));
    EXPECT_EQ(failureOf(QStringLiteral("SERVER=h;")), QStringLiteral("The connection string names no driver."));
    // Ports inside the string get the same check and the same message as in portNumber.
    for (const char* port : {"0", "65536", "abc", "33o6", "-1", " 3306", "3306.0", "99999999999"}) {
        EXPECT_EQ(failureOf(BuildConnectionString(login("h", "u", "p", "d", port))),
                  QStringLiteral("Invalid port \"%1\": the port must be a whole number from 1 to 65535.").arg(port))
            << port;
    }
    EXPECT_EQ(parseConnectionString(BuildConnectionString(login("h", "u", "p", "d", "65535"))).port, 65535u);
    // A brace opened in a value must be closed before the string ends.
    EXPECT_EQ(failureOf(QStringLiteral("DRIVER={MySQL ODBC 5.1 Driver};PASSWORD={abc;")),
              QStringLiteral("Unclosed brace in the value of PASSWORD."));
}

// A backtick inside a name is doubled, so the name cannot end early and the rest stays part of the
// identifier.
TEST(Identifier, GraveAccentsAreDoubledInsideName) {
    EXPECT_EQ(db::quoteIdentifier(QStringLiteral("name")), QStringLiteral("`name`"));
    EXPECT_EQ(db::quoteIdentifier(QStringLiteral("we`ird")), QStringLiteral("`we``ird`"));
    EXPECT_EQ(db::quoteIdentifier(QStringLiteral("`; DROP TABLE t; --")), QStringLiteral("```; DROP TABLE t; --`"));
}
