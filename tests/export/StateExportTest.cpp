/*
 * Runs the export from the wizard state that ExportRun holds, against a live server, and checks
 * the exact bytes of the output file plus the reports and step numbers the run records. Each test
 * seeds a table (people() gives two rows, the second with a NULL name), changes fields such as
 * HeaderLine, Separator, TableName, columns or OutputPath, and calls run(), which exports and then
 * reads the output back. The failure tests check that the earlier content of the output stays in
 * place and that no extra file is left in the folder. The pipe test calls exportOnce() instead,
 * because run()'s read-back would block on a pipe.
 */
#include "export/ExportFixture.h"
#include "support/PipeWatchdog.h"

#include <QDir>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ExportRun;
using testsupport::readAll;
using testsupport::writeFile;

namespace {

// Expected text of the second report after a failed login, following the server's access-denied
// message.
const QString kClosed = QStringLiteral("Operation is not allowed when the object is closed.");

}  // namespace

TEST(StateExport, HeaderAndRecordLinesWithNullAsEmptyText) {
    REQUIRE_SERVER();
    ExportRun r;
    r.people();
    // A NULL is written as an empty field, so row 2 ends right after its separator, and every line
    // ends in CR LF.
    EXPECT_EQ(r.run(), QByteArray("id,name\r\n1,Ann\r\n2,\r\n"));
    EXPECT_TRUE(r.reports().isEmpty());

    // The same ExportRun is reused: turning HeaderLine off drops only the first line and leaves
    // the record lines as they were.
    r.state.HeaderLine = false;
    EXPECT_EQ(r.run(), QByteArray("1,Ann\r\n2,\r\n"));
}

TEST(StateExport, EmptyTableGivesHeaderOnlyOrEmptyFile) {
    REQUIRE_SERVER();
    ExportRun r;
    r.people();
    r.db.exec(QStringLiteral("DELETE FROM people"));
    EXPECT_EQ(r.run(), QByteArray("id,name\r\n"));
    r.state.HeaderLine = false;
    // The old text must be truncated: an empty table with no header gives a zero-byte file, not
    // the earlier content.
    writeFile(r.state.OutputPath, "old content");
    EXPECT_EQ(r.run(), QByteArray());
    EXPECT_TRUE(r.reports().isEmpty());
}

TEST(StateExport, SeparatorStandsWholeBetweenFieldsOnly) {
    REQUIRE_SERVER();
    // An empty separator joins fields with nothing between them. A multi-character or non-ASCII
    // separator is written whole, as its UTF-8 bytes, between fields and never after the last one.
    const std::vector<std::pair<QString, QByteArray>> cases{
        {QStringLiteral("||"), "id||name\r\n1||Ann\r\n2||\r\n"},
        {QString(), "idname\r\n1Ann\r\n2\r\n"},
        {QStringLiteral("\t"), "id\tname\r\n1\tAnn\r\n2\t\r\n"},
        {QStringLiteral(" → "), "id \xe2\x86\x92 name\r\n1 \xe2\x86\x92 Ann\r\n2 \xe2\x86\x92 \r\n"},
    };
    ExportRun r;
    r.people();
    for (const auto& [sep, bytes] : cases) {
        r.state.Separator = sep;
        // Streaming the separator into the failure message names the case that broke.
        EXPECT_EQ(r.run(), bytes) << sep.toStdString();
    }
}

TEST(StateExport, ValuesAreWrittenUnchangedInChosenColumnOrder) {
    REQUIRE_SERVER();
    ExportRun r;
    r.db.exec(QStringLiteral(
        "CREATE TABLE t (id INT, a VARCHAR(40), n DECIMAL(8,3), f DOUBLE, d DATETIME, b VARBINARY(8), "
        "l VARCHAR(10) CHARACTER SET latin1)"));
    // Row 1's text holds a comma, double quotes and CR LF, and the binary value holds NUL, CR, LF
    // and a comma; the expected bytes show all of them written raw, with no quoting or escaping.
    r.db.exec(QStringLiteral("INSERT INTO t VALUES (1, 'x,\"y\"\r\nz', -12.5, 0.1, '2024-02-29 23:59:58', "
                             "X'00FF0D0A2C', 'Zoë'), (2, 'Zoë ☃', NULL, 1e300, NULL, '', '')"));
    r.state.TableName = QStringLiteral("t");
    // Columns are asked for in an order unlike the table's, and both the header and every row
    // follow the order asked for.
    r.columns = QStringList{"b", "a", "id", "n", "f", "d", "l"};
    QByteArray expected("b,a,id,n,f,d,l\r\n");
    // The explicit length 5 keeps QByteArray from stopping at the leading NUL. DECIMAL(8,3) keeps
    // its three places (-12.500), and the latin1 column comes out as UTF-8.
    expected += QByteArray("\x00\xff\r\n,", 5) + "," + "x,\"y\"\r\nz,1,-12.500,0.1,2024-02-29 23:59:58,Zo\xc3\xab\r\n";
    // In row 2, an empty string and NULL both give an empty field, and 1e300 is the server's own
    // text for the DOUBLE.
    expected += ",Zo\xc3\xab \xe2\x98\x83,2,,1e300,,\r\n";
    EXPECT_EQ(r.run(), expected);
    EXPECT_TRUE(r.reports().isEmpty());
}

TEST(StateExport, NamesWithGraveAccentsExport) {
    REQUIRE_SERVER();
    ExportRun r;
    // In SQL a backtick inside a name is doubled, while the state and the column list hold the
    // plain names, so the export has to quote them itself.
    r.db.exec(QStringLiteral("CREATE TABLE `we``ird` (`c``ol` INT, `x` INT)"));
    r.db.exec(QStringLiteral("INSERT INTO `we``ird` VALUES (5, 6)"));
    r.state.TableName = QStringLiteral("we`ird");
    r.columns = QStringList{"c`ol", "x"};
    EXPECT_EQ(r.run(), QByteArray("c`ol,x\r\n5,6\r\n"));
    EXPECT_TRUE(r.reports().isEmpty());
}

TEST(StateExport, ExistingFileIsReplacedKeepingItsModeAndLinks) {
    REQUIRE_SERVER();
    ExportRun r;
    r.people();
    const QString real = r.dir.filePath(QStringLiteral("real.txt"));
    writeFile(real, "old old old old old old old old\r\n");
    ::chmod(QFile::encodeName(real).constData(), 0640);
    // The output path becomes a symbolic link to real.txt, whose mode is 0640.
    ASSERT_TRUE(QFile::link(real, r.state.OutputPath));
    EXPECT_EQ(r.run(), QByteArray("id,name\r\n1,Ann\r\n2,\r\n"));
    // The link is still a link after the export and its target kept mode 0640, so the content went
    // through the link and did not land in a new file at the link's path.
    EXPECT_TRUE(QFileInfo(r.state.OutputPath).isSymLink());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    // The mask 07777 keeps only the permission and special bits and drops the file-type bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(r.dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

TEST(StateExport, FailedConnectionLeavesOldFile) {
    REQUIRE_SERVER();
    ExportRun r;
    r.people();
    // A wrong password makes the login fail. The recorded steps and the two reports show where the
    // run stopped, and the old bytes stay.
    r.state.Login.password = QStringLiteral("wrong");
    writeFile(r.state.OutputPath, "keep me");
    EXPECT_EQ(r.run(), QByteArray("keep me"));
    EXPECT_EQ(r.steps(), (std::vector<int>{118, 120, 140}));
    // Only the start of the message is compared, because the server adds the host and whether a
    // password was used.
    EXPECT_TRUE(r.reports()[0].description.startsWith(QStringLiteral("Access denied for user 'stavrix'")));
    EXPECT_EQ(r.reports()[1].description, kClosed);
}

TEST(StateExport, FailedQueryLeavesOldFile) {
    REQUIRE_SERVER();
    ExportRun r;
    r.people();
    // 'gone' is not a column of people, so the SELECT fails before any row arrives.
    r.columns = QStringList{"id", "gone"};
    writeFile(r.state.OutputPath, "keep me");
    EXPECT_EQ(r.run(), QByteArray("keep me"));
    EXPECT_EQ(r.steps(), (std::vector<int>{120, 140}));
    EXPECT_TRUE(r.reports()[0].description.startsWith(QStringLiteral("Unknown column 'gone' in ")));
}

TEST(StateExport, ReadFailingMidStreamDoesNotReplaceTarget) {
    REQUIRE_SERVER();
    ExportRun r;
    r.db.exec(QStringLiteral("CREATE TABLE big (id INT PRIMARY KEY)"));
    // seq_1_to_20000 is a table of the server's sequence engine, giving the numbers 1 to 20000.
    r.db.exec(QStringLiteral("INSERT INTO big SELECT seq FROM seq_1_to_20000"));
    // Fails on the server after thousands of rows have been sent.
    r.db.exec(QStringLiteral("CREATE VIEW failing AS SELECT id, IF(id < 15000, 'x', (SELECT 1 UNION SELECT 2)) AS v FROM big"));
    // Reading this view makes the error arrive partway through the result, after output has
    // already begun.
    r.state.TableName = QStringLiteral("failing");
    r.columns = QStringList{"id", "v"};
    writeFile(r.state.OutputPath, "keep me");
    EXPECT_EQ(r.run(), QByteArray("keep me"));
    // A mid-stream failure records a single step, which differs from the steps of a failed login
    // or a failed query.
    ASSERT_EQ(r.steps(), (std::vector<int>{160}));
    EXPECT_EQ(r.reports()[0].description, QStringLiteral("Subquery returns more than 1 row"));
    // Only output.txt is left, holding its old bytes, so no partly written file stays beside it.
    EXPECT_EQ(QDir(r.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"output.txt"});
}

TEST(StateExport, UnwritableOutputIsReportedAtTheWriteSteps) {
    REQUIRE_SERVER();
    ExportRun r;
    r.people();
    const QString file = r.dir.filePath(QStringLiteral("plain"));
    writeFile(file, "x");
    // Each case pairs an unusable output path with the first report it must produce: an empty
    // path, a folder, a missing parent folder, and a regular file used as a folder.
    const std::vector<std::pair<QString, QString>> cases{
        {QString(), QStringLiteral("No output file name was given.")},
        {r.dir.path(), QStringLiteral("The output path \"%1\" is a folder, not a file.").arg(r.dir.path())},
        {r.dir.filePath(QStringLiteral("missing/out.txt")),
         QStringLiteral("The folder of the output file \"%1\" does not exist.").arg(r.dir.filePath(QStringLiteral("missing/out.txt")))},
        {file + QStringLiteral("/out.txt"),
         QStringLiteral("The output file \"%1\" cannot be reached (Not a directory).").arg(file + QStringLiteral("/out.txt"))},
    };
    for (const auto& [path, message] : cases) {
        r.state.OutputPath = path;
        r.run();
        // ASSERT stops at the first wrong step list, so reports()[0] and [1] are never read from a
        // list of the wrong size.
        ASSERT_EQ(r.steps(), (std::vector<int>{180, 184})) << path.toStdString();
        EXPECT_EQ(r.reports()[0].description, message);
        // Every unusable path gives this same second report after its own message.
        EXPECT_EQ(r.reports()[1].description, QStringLiteral("Bad file name or number"));
    }
    // The file that was used as a folder name is untouched.
    EXPECT_EQ(readAll(file), QByteArray("x"));

    if (::geteuid() != 0) {  // the superuser may write anywhere
        // A read-only existing file must also fail at the write steps and keep its "x".
        r.state.OutputPath = file;
        ::chmod(QFile::encodeName(file).constData(), 0444);
        r.run();
        EXPECT_EQ(r.steps(), (std::vector<int>{180, 184}));
        EXPECT_EQ(readAll(file), QByteArray("x"));
    }
}

TEST(StateExport, ProgressRunsAgainstTheEstimate) {
    REQUIRE_SERVER();
    ExportRun r;
    // MyISAM keeps an exact row count, so the estimate for this table is exactly 50000.
    r.db.exec(QStringLiteral("CREATE TABLE big (id INT PRIMARY KEY, t VARCHAR(100)) ENGINE=MyISAM"));
    r.db.exec(QStringLiteral("INSERT INTO big SELECT seq, REPEAT('x', 90) FROM seq_1_to_50000"));
    r.state.TableName = QStringLiteral("big");
    r.columns = QStringList{"id", "t"};
    const QByteArray out = r.run();
    // 50000 record lines plus the header.
    EXPECT_EQ(out.count("\r\n"), 50001);
    ASSERT_FALSE(r.observer.progress.empty());
    // Each progress entry pairs the rows written with the estimate: it starts at (0, 50000) and
    // ends at (50000, 50000).
    EXPECT_EQ(r.observer.progress.front(), std::make_pair(0LL, 50000LL));
    EXPECT_EQ(r.observer.progress.back(), std::make_pair(50000LL, 50000LL));
}

TEST(StateExport, PipeAsOutputIsWrittenWhenReadAndReportedAtOnceWhenNot) {
    REQUIRE_SERVER();
    ExportRun r;
    r.people();
    r.state.OutputPath = r.dir.filePath(QStringLiteral("pipe"));
    const QByteArray fifo = QFile::encodeName(r.state.OutputPath);
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Exported without r.run(), whose read-back would wait on the pipe.
    const auto exportOnce = [&] { r.exportOnce(); };
    {
        // The watchdog watches the FIFO while the export runs; stop() ends it before fired() is
        // read, and a fired watchdog means the export waited for a reader.
        testsupport::PipeWatchdog watchdog(fifo);
        exportOnce();
        watchdog.stop();
        ASSERT_FALSE(watchdog.fired()) << "the export waited for a reader";
    }
    // With no reader, the pipe is refused at once, at the same two write steps as the other
    // unusable paths.
    ASSERT_EQ(r.steps(), (std::vector<int>{180, 184}));
    EXPECT_EQ(r.reports()[0].description,
              QStringLiteral("The output file \"%1\" is a pipe that no program reads.").arg(r.state.OutputPath));
    EXPECT_EQ(r.reports()[1].description, QStringLiteral("Bad file name or number"));

    // With a reader the rows go through the pipe (small enough to wait in it).
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The reader is opened non-blocking before the export starts, so the export finds a reader on
    // the pipe.
    ASSERT_GE(reader, 0);
    exportOnce();
    EXPECT_TRUE(r.reports().isEmpty());
    // 256 bytes is more than the three lines. Those lines fit in the pipe's buffer, so nothing has
    // to drain the pipe during the export.
    QByteArray received(256, '\0');
    const ssize_t n = ::read(reader, received.data(), received.size());
    ::close(reader);
    // read() returns -1 on failure, so a negative count is clamped to zero before left().
    EXPECT_EQ(received.left(n > 0 ? n : 0), QByteArray("id,name\r\n1,Ann\r\n2,\r\n"));
}
