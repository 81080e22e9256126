/*
 * Checks the field page's preview query for table names that contain arg-style placeholders and a
 * grave accent. Each table is created with one row holding its own name. Each preview must read
 * back that row, under a single column called name. The names and the quoting are built by
 * concatenation only, so the test itself cannot fall into the substitution it guards against.
 */
#include "core/Failure.h"
#include "db/Connection.h"
#include "db/ConnectionString.h"
#include "db/RecordSet.h"
#include "pages/PreviewModel.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

using testsupport::ScratchDatabase;

// The preview of tables whose names hold what QString::arg takes for its
// placeholders: each previews its own rows, beside tables whose names those
// placeholders would turn them into.
TEST(PreviewQuery, TableNamesWithPercentSignsPreviewThatTable) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    // Pairs such as "q%2x" and "q100x" make a wrongly substituted name land on a real table
    // instead of failing.
    const QStringList names{QStringLiteral("q%2x"), QStringLiteral("p%1"), QStringLiteral("%1%2"),
                            QStringLiteral("q100x"), QStringLiteral("p100"), QStringLiteral("100%2"),
                            QStringLiteral("a`b%1")};
    for (const QString& name : names) {
        QString quoted = name;
        // A grave accent inside a quoted identifier is written twice, so "a`b%1" becomes `a``b%1`.
        quoted.replace(QLatin1Char('`'), QStringLiteral("``"));
        db.exec(QStringLiteral("CREATE TABLE `") + quoted + QStringLiteral("` (name VARCHAR(20))"));
        // The row's value is the unquoted name; none of these names holds a single quote, so the
        // literal stays intact.
        db.exec(QStringLiteral("INSERT INTO `") + quoted + QStringLiteral("` VALUES ('") + name + QStringLiteral("')"));
    }
    db::Connection connection;
    // The connection opens with the string built from the scratch database's login.
    connection.Open(db::BuildConnectionString(db.login()));
    for (const QString& name : names) {
        QString quoted = name;
        quoted.replace(QLatin1Char('`'), QStringLiteral("``"));
        const QString query = pages::PreviewQuery(name);
        // The expected text doubles grave accents in the same way as the table creation above.
        EXPECT_EQ(query, QStringLiteral("SELECT * FROM `") + quoted + QStringLiteral("` LIMIT 100;"));
        db::RecordSet rs;
        try {
            rs.OpenStreamed(query, connection);
            const pages::PreviewSnapshot snapshot = pages::TakeSnapshot(rs);
            // The column header must be the table's own column, which proves the right table was
            // read.
            EXPECT_EQ(snapshot.names, QStringList{QStringLiteral("name")}) << name.toStdString();
            ASSERT_EQ(snapshot.rows.size(), 1u) << name.toStdString();
            EXPECT_EQ(snapshot.rows[0].value(0).toString(), name);
        } catch (const core::Failure& f) {
            ADD_FAILURE() << name.toStdString() << ": " << f.what();
        }
    }
}
