/*
 * Checks that jobs::PreviewQuery quotes a table name holding placeholder-like percent signs as one
 * identifier. It then checks that running the query returns that table's single row and not a row
 * from a table whose name the placeholders would produce.
 */
#include "core/Failure.h"
#include "db/Connection.h"
#include "db/Identifier.h"
#include "db/RecordSet.h"
#include "jobs/PageJobs.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

// Table names holding what QString::arg takes for placeholders preview
// their own rows, beside tables whose names those placeholders would make.
TEST(PreviewQuery, TableNamesWithPercentSignsPreviewThatTable) {
    // Skips the test when no server is reachable, since every step below needs one.
    REQUIRE_SERVER();
    testsupport::ScratchDatabase db;
    // Each name with placeholders has a twin that a chained arg substitution could produce, such
    // as "p%1" beside "p100", so a wrong query would silently read the twin.
    const QStringList names{"q%2x", "p%1", "%1%2", "q100x", "p100", "100%2", "a`b%1"};
    for (const QString& name : names)
        db.exec(QStringLiteral("CREATE TABLE %1 AS SELECT '%2' AS name").arg(db::quoteIdentifier(name), name));
    db::Connection connection;
    connection.open(db.login());
    for (const QString& name : names) {
        const QString query = jobs::PreviewQuery(name);
        // The expected query is built by concatenation, not by arg, so it cannot be affected by
        // the placeholders it tests.
        EXPECT_EQ(query, QStringLiteral("SELECT * FROM ") + db::quoteIdentifier(name) + QStringLiteral(" LIMIT 100;"));
        try {
            db::RecordSet rs;
            // A failing query throws core::Failure; the catch records it against the name and goes
            // on with the rest.
            rs.OpenStreamed(query, connection);
            const jobs::PreviewSnapshot snapshot = jobs::TakeSnapshot(rs);
            ASSERT_EQ(snapshot.rows.size(), 1u) << name.toStdString();
            EXPECT_EQ(snapshot.rows[0].value(0).toString(), name);
        } catch (const core::Failure& f) {
            ADD_FAILURE() << name.toStdString() << ": " << f.what();
        }
    }
}
