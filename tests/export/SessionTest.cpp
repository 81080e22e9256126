/*
 * Checks that an export through a server whose settings would change the returned bytes still
 * gives UTF-8 values exactly as stored. Each test skips unless that server is running, builds the
 * same five-row table in a scratch database on it, and logs in with `limitedLogin`. The tests then
 * check the bytes three ways: from the export engine, from the preview job and from the
 * command-line tool.
 */
#include "export/engine/Export.h"
#include "export/ExportFixture.h"
#include "jobs/PageJobs.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

using testsupport::readAll;
using testsupport::ScratchDatabase;

namespace {

// Skips when `REQUIRE_SERVER` does, or when `oddServerPort` returns 0. The do/while(0) makes the
// macro one statement, so it also works after an unbraced if.
#define REQUIRE_ODD_SERVER()                                                                  \
    do {                                                                                      \
        REQUIRE_SERVER();                                                                     \
        if (testsupport::oddServerPort() == 0)                                                \
            GTEST_SKIP() << "no server with session-changing settings (run scripts/test)";   \
    } while (0)

// A table whose bytes a latin1 session, a row limit or padding would change.
void makeTable(ScratchDatabase& db) {
    // CHAR(5) would show padding as trailing spaces. utf8mb4 is needed to store the four-byte
    // emoji.
    db.exec(QStringLiteral("CREATE TABLE t (id INT, name VARCHAR(20), code CHAR(5)) CHARACTER SET utf8mb4"));
    // Row 4's NULL and row 5's empty string both come out as an empty last field, as the expected
    // bytes show.
    db.exec(QStringLiteral("INSERT INTO t VALUES (1, 'Ζωή 😀', 'a'), (2, 'Жук', 'bb'), (3, 'x', 'c'), "
                           "(4, 'y', NULL), (5, 'z', '')"));
}

}  // namespace

TEST(Session, ServerSettingsThatChangeWhatComesBackDoNotReachTheExport) {
    REQUIRE_ODD_SERVER();
    ScratchDatabase db(testsupport::oddServerPort());
    makeTable(db);
    QTemporaryDir dir;
    // An empty column list exports every column, so the third case's header is id,name,code.
    const struct {
        const char* what;
        QStringList columns;
        QString where;
        QByteArray expected;
    } cases[] = {
        {"every row, in UTF-8, CHAR values as stored", {"id", "name", "code"}, QString(),
         "id,name,code\r\n1,Ζωή 😀,a\r\n2,Жук,bb\r\n3,x,c\r\n4,y,\r\n5,z,\r\n"},
        // The condition's text reaches the server as UTF-8 too.
        {"a condition with a Cyrillic text", {"name", "id"}, QStringLiteral("name <> 'Жук'"),
         "name,id\r\nΖωή 😀,1\r\nx,3\r\ny,4\r\nz,5\r\n"},
        {"the whole table", {}, QStringLiteral("id > 3"), "id,name,code\r\n4,y,\r\n5,z,\r\n"},
    };
    // Every case writes the same file, so each run must replace the previous case's output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exporter::ExportRequest request;
        const db::ConnectionParams limited = testsupport::limitedLogin(db.name());
        request.connection.server = limited.server;
        request.connection.port = limited.port;
        request.connection.user = limited.user;
        request.connection.password = limited.password;
        request.connection.database = limited.database;
        const QString out = dir.filePath(QStringLiteral("t.txt"));
        request.items.push_back({exporter::TableSource{QStringLiteral("t"), c.columns, c.where}, out});
        testsupport::RecordingObserver observer;
        const auto outcome = exporter::Export(request, testTargets()).run(observer);
        // Google Test evaluates the streamed message only on failure, so `fault` is dereferenced
        // only when it is set.
        EXPECT_FALSE(outcome.failed()) << outcome.fault->description.toStdString();
        EXPECT_TRUE(outcome.replaced);
        EXPECT_EQ(readAll(out), c.expected);
    }
}

TEST(Session, ThePreviewShowsWhatTheFileWillHold) {
    REQUIRE_ODD_SERVER();
    ScratchDatabase db(testsupport::oddServerPort());
    makeTable(db);
    const auto job = jobs::previewJob(testsupport::limitedLogin(db.name()), QStringLiteral("t"));
    std::optional<jobs::Preview> shown;
    // `job.get()` is the context for the callback, which stores the result when the job's finished
    // signal arrives through the event loop below.
    job->onFinished(job.get(), [&](const jobs::Preview& o) { shown = o; });
    job->start();
    QElapsedTimer waited;
    // The loop waits in 10 ms slices until the result arrives or 30 s pass.
    waited.start();
    while (!shown && waited.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    ASSERT_TRUE(shown.has_value());
    EXPECT_FALSE(shown->fault.has_value()) << shown->fault->description.toStdString();
    ASSERT_TRUE(shown->snapshot.has_value());
    ASSERT_EQ(shown->snapshot->rows.size(), 5u);
    // Column 1 is name and column 2 is code; `bb` must come back unpadded.
    EXPECT_EQ(shown->snapshot->rows[0][1].toString(), QStringLiteral("Ζωή 😀"));
    EXPECT_EQ(shown->snapshot->rows[1][1].toString(), QStringLiteral("Жук"));
    EXPECT_EQ(shown->snapshot->rows[1][2].toString(), QStringLiteral("bb"));
}

TEST(Session, TheToolWritesEveryRowAsTheServerHoldsIt) {
    REQUIRE_ODD_SERVER();
    ScratchDatabase db(testsupport::oddServerPort());
    makeTable(db);
    QTemporaryDir dir;
    const db::ConnectionParams limited = testsupport::limitedLogin(db.name());
    const QString pw = dir.filePath(QStringLiteral("pw"));
    // The password goes to a file for `--password-file`, so it never appears in the argument list.
    testsupport::writeFile(pw, limited.password.toUtf8());
    const QString out = dir.filePath(QStringLiteral("t.txt"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the tool's config lookup at the temporary folder instead of the user's own.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    p.setProcessEnvironment(env);
    // With `--no-header`, the expected bytes start at the first row.
    p.start(QStringLiteral(STAVRIX_EXPORT_BIN),
            {"--server", limited.server, "--port", limited.port, "--user", limited.user, "--password-file", pw,
             "--database", db.name(), "--table", "t", "--output", out, "--no-header"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(readAll(out), QByteArray("1,Ζωή 😀,a\r\n2,Жук,bb\r\n3,x,c\r\n4,y,\r\n5,z,\r\n"));
}
