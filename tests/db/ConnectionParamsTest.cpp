#include "core/Failure.h"
#include "db/ConnectionParams.h"
#include "db/Identifier.h"

#include <gtest/gtest.h>

using db::BuildConnectionString;

namespace {

db::ConnectionParams login(const QString& server, const QString& user, const QString& password,
                           const QString& database, const QString& port) {
    db::ConnectionParams p;
    p.server = server;
    p.user = user;
    p.password = password;
    p.database = database;
    p.port = port;
    return p;
}

QString portFailure(const QString& port) {
    try {
        db::portNumber(port);
    } catch (const core::Failure& f) {
        return f.description();
    }
    return QStringLiteral("(no failure)");
}

}  // namespace

TEST(ConnectionString, ValuesGoInExactlyAsTyped) {
    EXPECT_EQ(BuildConnectionString(login("localhost", "root", "secret", "shop", "3306")),
              QStringLiteral("DRIVER={MySQL ODBC 5.1 Driver};SERVER=localhost;USER=root;PASSWORD=secret;"
                             "DATABASE=shop;PORT=3306;"));
    EXPECT_EQ(BuildConnectionString(login("", "", "", "", "")),
              QStringLiteral("DRIVER={MySQL ODBC 5.1 Driver};SERVER=;USER=;PASSWORD=;DATABASE=;PORT=;"));
    // Nothing is wrapped or escaped: the text is never read back.
    EXPECT_EQ(BuildConnectionString(login(" h ", "we;ird", "p;a{s}s=1", "{shop}", "33")),
              QStringLiteral("DRIVER={MySQL ODBC 5.1 Driver};SERVER= h ;USER=we;ird;PASSWORD=p;a{s}s=1;"
                             "DATABASE={shop};PORT=33;"));
}

TEST(ConnectionParams, PortIsAWholeNumberFrom1To65535OrEmpty) {
    for (const char* port : {"0", "65536", "abc", "33o6", "-1", " 3306", "3306.0", "99999999999", "+5"}) {
        EXPECT_EQ(portFailure(QString::fromLatin1(port)),
                  QStringLiteral("Invalid port \"") + QString::fromLatin1(port) +
                      QStringLiteral("\": the port must be a whole number from 1 to 65535."))
            << port;
    }
    EXPECT_EQ(db::portNumber(QStringLiteral("65535")), 65535u);
    EXPECT_EQ(db::portNumber(QStringLiteral("1")), 1u);
    EXPECT_EQ(db::portNumber(QString()), 0u);  // the default port
}

TEST(Identifier, GraveAccentsAreDoubledInsideName) {
    EXPECT_EQ(db::quoteIdentifier(QStringLiteral("name")), QStringLiteral("`name`"));
    EXPECT_EQ(db::quoteIdentifier(QStringLiteral("we`ird")), QStringLiteral("`we``ird`"));
    EXPECT_EQ(db::quoteIdentifier(QStringLiteral("`; DROP TABLE t; --")), QStringLiteral("```; DROP TABLE t; --`"));
}

TEST(Identifier, QuotedListsComeBackAsTheSameNames) {
    const QList<QStringList> lists{{},
                                   {QStringLiteral("a")},
                                   {QStringLiteral("id"), QStringLiteral("name")},
                                   {QStringLiteral("we`ird"), QStringLiteral("`"), QStringLiteral("a, b"),
                                    QStringLiteral("`, `"), QString(), QStringLiteral("ü ñ")}};
    for (const QStringList& names : lists) {
        const QString quoted = db::quoteIdentifierList(names);
        EXPECT_EQ(db::unquoteIdentifierList(quoted), names) << quoted.toStdString();
    }
    EXPECT_EQ(db::quoteIdentifierList({QStringLiteral("id"), QStringLiteral("na`me")}),
              QStringLiteral("`id`, `na``me`"));
    for (const char* bad : {"id", "`id", "`a`,`b`", "`a` `b`", "`a`, ", "`a``"})
        EXPECT_THROW(db::unquoteIdentifierList(QString::fromLatin1(bad)), core::Failure) << bad;
}

TEST(Identifier, StringLiteralsReadTheSameInEverySqlMode) {
    EXPECT_EQ(db::quoteString(QStringLiteral("orders")), QStringLiteral("'orders'"));
    EXPECT_EQ(db::quoteString(QStringLiteral("o'clock")), QStringLiteral("'o''clock'"));
    EXPECT_EQ(db::quoteString(QStringLiteral("a\\b")), QStringLiteral("_utf8mb4 X'615c62'"));
}
