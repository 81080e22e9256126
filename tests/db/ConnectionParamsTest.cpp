/*
 * Checks the port parser and the SQL quoting helpers. portNumber throws core::Failure with one
 * fixed message for any port that is not bare digits from 1 to 65535, and it returns 0 for an
 * empty string. The quoting helpers produce backtick and single-quote forms.
 */
#include "core/Failure.h"
#include "db/ConnectionParams.h"
#include "db/Identifier.h"

#include <gtest/gtest.h>

namespace {

// Turns a throw into its description and a normal return into a marker text, so each case compares
// a single string.
QString portFailure(const QString& port) {
    try {
        db::portNumber(port);
    } catch (const core::Failure& f) {
        return f.description();
    }
    return QStringLiteral("(no failure)");
}

}  // namespace

TEST(ConnectionParams, PortIsAWholeNumberFrom1To65535OrEmpty) {
    // A leading blank, a plus sign, a decimal point and a number too large to read all fail alike.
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

TEST(Identifier, QuotedListsQuoteEachName) {
    EXPECT_EQ(db::quoteIdentifierList({}), QString());
    EXPECT_EQ(db::quoteIdentifierList({QStringLiteral("id"), QStringLiteral("na`me")}),
              QStringLiteral("`id`, `na``me`"));
}

TEST(Identifier, StringLiteralsReadTheSameInEverySqlMode) {
    EXPECT_EQ(db::quoteString(QStringLiteral("orders")), QStringLiteral("'orders'"));
    EXPECT_EQ(db::quoteString(QStringLiteral("o'clock")), QStringLiteral("'o''clock'"));
    // A backslash switches quoteString to a hex literal with a utf8mb4 introducer, so the value
    // does not depend on how the server treats backslashes.
    EXPECT_EQ(db::quoteString(QStringLiteral("a\\b")), QStringLiteral("_utf8mb4 X'615c62'"));
}
