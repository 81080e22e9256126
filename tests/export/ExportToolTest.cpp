/*
 * Tests of the command-line export tool, mostly run as a separate process against a scratch
 * database, plus its command-line parser called in-process. Tool starts the binary with its config
 * home and a password file inside a temporary folder that also holds an output file containing
 * "keep". Every failure or cancel is checked by that file's bytes and by a folder listing equal to
 * kLeftAlone. The cases cover exit statuses (0 for success, 1 for a failed export, 2 for usage,
 * 128 plus the signal number for signals, 141 for a closed pipe), the exact lines on standard
 * error, and signals at each kind of wait. They also cover pipes and FIFOs, file size limits,
 * closed standard descriptors, CSV read back by Python, the closing summary line, and the warning
 * for a lock held by a backup. FaultProxy stalls the link where a server must hang.
 */
#include "db/ConnectionParams.h"
#include "db/RecordSet.h"
#include "cli/CommandLine.h"
#include "cli/ProgressLine.h"
#include "export/ExportFixture.h"
#include "export/ServerTools.h"
#include "support/ServerStatements.h"
#include "platform/Settings.h"
#include "support/FaultProxy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::FaultProxy;
using testsupport::readAll;
using testsupport::writeFile;

using testsupport::waitUntil;

namespace {

// The tool against a scratch database, with its settings and password in a
// folder that also holds the output file.
struct Tool {
    testsupport::ScratchDatabase db;
    QTemporaryDir dir;
    // Members are built in declaration order, so dir already exists when out and pw take their
    // paths from it.
    QString out = dir.filePath(QStringLiteral("tool.txt"));
    QString pw = dir.filePath(QStringLiteral("pw"));
    // One process object, reused when a test calls start() more than once.
    QProcess process;

    // The password goes into a file passed by --password-file, so login() never puts it in the
    // argument list; out starts as "keep".
    explicit Tool(unsigned port = 0) : db(port) {
        writeFile(pw, qEnvironmentVariable("STAVRIX_TEST_PASSWORD").toUtf8());
        writeFile(out, "keep");
    }
    // A port of 0 means the test server's own port; a test passes a proxy's port instead.
    QStringList login(unsigned port = 0) const {
        return {"--server", "127.0.0.1", "--port", QString::number(port ? port : testsupport::serverPort()), "--user",
                qEnvironmentVariable("STAVRIX_TEST_USER"), "--password-file", pw, "--database", db.name()};
    }
    void people() {
        db.exec(QStringLiteral("CREATE TABLE people (id INT, name VARCHAR(40))"));
        db.exec(QStringLiteral("INSERT INTO people VALUES (1, 'Ann'), (2, NULL)"));
    }
    void start(const QStringList& args, bool namedTemp = false) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the tool's settings at the temporary folder, away from the user's own.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
        // Chooses whether the tool's temporary file has a name in the folder or none.
        env.insert(QStringLiteral("STAVRIX_NAMED_TEMP_FILES"), namedTemp ? QStringLiteral("1") : QStringLiteral("0"));
        // temporaryBytes() reads the tool's /proc entries, which only the
        // superuser may read while the tool keeps itself from being dumped.
        if (::geteuid() != 0) env.insert(QStringLiteral("STAVRIX_ALLOW_CORE_DUMPS"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(STAVRIX_EXPORT_BIN), args);
        // An ASSERT here returns only from start(); the test goes on to finish().
        ASSERT_TRUE(process.waitForStarted());
    }
    // The exit status, or -1 when the tool did not exit by itself.
    int finish() {
        // Waits up to 30 seconds and kills the tool if it has not ended; the second wait collects
        // the killed process.
        if (!process.waitForFinished(30000)) process.kill();
        process.waitForFinished();
        // A killed or crashed tool has exitStatus CrashExit and gives -1.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // The size of the running tool's temporary file, found from its process id, the folder and the
    // output's name.
    qint64 temporaryBytes() const {
        return testsupport::temporaryBytes(process.processId(), dir.path(), QStringLiteral("tool.txt"));
    }
    QStringList files() const {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        return names;
    }
};

// What the folder must hold after any failure or cancel, listed in name order: the password file
// and the untouched output.
const QStringList kLeftAlone{QStringLiteral("pw"), QStringLiteral("tool.txt")};

}  // namespace

TEST(ExportTool, WhereAndStandardOutputAreRead) {
    QTemporaryDir dir;
    // Settings come from an ini file in the temporary folder, so the parse needs no server and
    // reads no user settings.
    QSettings store(dir.filePath(QStringLiteral("Stavrix.ini")), QSettings::IniFormat);
    const platform::Settings settings(store);
    const auto p = cli::parseExportCommandLine(
        {"stavrix-export", "--table", "t", "--where", "`a` = 'x'", "--output", "-", "--column", "b`c"}, settings);
    ASSERT_EQ(p.outcome, cli::ParsedCommandLine::Outcome::Run) << p.message.toStdString();
    EXPECT_EQ(testsupport::tableOf(p.job.request).where, QStringLiteral("`a` = 'x'"));
    EXPECT_EQ(testsupport::outputOf(p.job.request), QStringLiteral("-"));
    EXPECT_EQ(testsupport::tableOf(p.job.request).columns, QStringList{QStringLiteral("b`c")});  // quoted by the job, once
    EXPECT_EQ(testsupport::tableOf(p.job.request).table, QStringLiteral("t"));

    const auto help = cli::parseExportCommandLine({"stavrix-export", "--help"}, settings);
    // The help text must name the condition option, standard output, the signals, their exit
    // statuses and the null option.
    for (const char* text : {"--where", "CONDITION", "standard output", "SIGINT", "130, 143 or 129", "--null NULL"})
        EXPECT_TRUE(help.message.contains(QLatin1String(text))) << text;
}

TEST(ExportTool, VersionIsTheProjectsAndNeedsNoLogin) {
    QTemporaryDir config;
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(STAVRIX_EXPORT_BIN), {QStringLiteral("--version")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0);
    // Only the tool's name, the build's version and a line break, on standard output.
    EXPECT_EQ(tool.readAllStandardOutput(), QByteArray("stavrix-export " STAVRIX_VERSION "\n"));
    EXPECT_EQ(tool.readAllStandardError(), QByteArray());
    EXPECT_TRUE(QDir(config.path()).isEmpty());  // no settings file made
}

TEST(ExportTool, WhereChoosesTheRows) {
    REQUIRE_SERVER();
    Tool t;
    t.people();
    // id > 1 and name IS NULL both pick row 2 only.
    t.start(t.login() + QStringList{"--table", "people", "--output", t.out, "--where", "id > 1 OR name IS NULL"});
    EXPECT_EQ(t.finish(), 0) << t.process.readAllStandardError().toStdString();
    // The NULL name is written as an empty field.
    EXPECT_EQ(readAll(t.out), QByteArray("id,name\r\n2,\r\n"));
}

TEST(ExportTool, StandardOutputIsWrittenInPlaceAndAppendsStay) {
    REQUIRE_SERVER();
    Tool t;
    t.people();
    const QByteArray bytes("id,name\r\n1,Ann\r\n2,\r\n");
    // "-" sends the rows to the tool's own standard output, which QProcess captures.
    t.start(t.login() + QStringList{"--table", "people", "--output", "-"});
    EXPECT_EQ(t.finish(), 0);
    EXPECT_EQ(t.process.readAllStandardOutput(), bytes);

    const QString log = t.dir.filePath(QStringLiteral("log"));
    // Each path names the tool's standard output, which the shell opens for appending to log, so
    // the tool must write through that descriptor rather than replace the file at the path.
    for (const char* path : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        writeFile(log, "earlier line\n");
        struct stat before {};
        ::stat(QFile::encodeName(log).constData(), &before);
        QStringList args = t.login() + QStringList{"--table", "people", "--output", QLatin1String(path)};
        // Each argument is wrapped in single quotes for sh.
        for (QString& a : args) a = QStringLiteral("'%1'").arg(a);
        QProcess shell;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), t.dir.path());
        shell.setProcessEnvironment(env);
        shell.start(QStringLiteral("/bin/sh"),
                    {"-c", QStringLiteral("'%1' %2 >> '%3'").arg(QStringLiteral(STAVRIX_EXPORT_BIN), args.join(' '), log)});
        ASSERT_TRUE(shell.waitForFinished(30000));
        EXPECT_EQ(shell.exitCode(), 0) << path << shell.readAllStandardError().toStdString();
        // The earlier line is kept and the rows follow it, as an append leaves them.
        EXPECT_EQ(readAll(log), "earlier line\n" + bytes) << path;
        struct stat after {};
        ::stat(QFile::encodeName(log).constData(), &after);
        // The same inode shows that the log was written in place, not swapped for a new file.
        EXPECT_EQ(after.st_ino, before.st_ino) << path << ": replaced by another file";
    }
    // The log is the only file added to the folder.
    EXPECT_EQ(t.files(), (QStringList{QStringLiteral("log"), QStringLiteral("pw"), QStringLiteral("tool.txt")}));
}

TEST(ExportTool, SignalsHalfWayCancelWithTheirExitStatus) {
    REQUIRE_SERVER();
    // Each status is 128 plus the signal: 2 gives 130, 15 gives 143, and 1 gives 129.
    const std::vector<std::pair<int, int>> endings{{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const bool named : {false, true}) {
        for (const auto& [signal, status] : endings) {
            SCOPED_TRACE(std::string(named ? "named" : "unnamed") + " temporary file, signal " + std::to_string(signal));
            Tool t;
            // 100000 rows of 4000 bytes, each sleeping 0.5 ms, so the export runs long enough to
            // be stopped half-way.
            t.db.exec(QStringLiteral("CREATE VIEW slow AS SELECT seq AS id, REPEAT('x', 4000) AS pad, "
                                     "SLEEP(0.0005) AS s FROM seq_1_to_100000"));
            t.start(t.login() + QStringList{"--table", "slow", "--output", t.out}, named);
            // Waits until the temporary file passes 1 MiB (1 << 20 = 1048576 bytes), so the signal
            // lands while rows are being written.
            ASSERT_TRUE(waitUntil([&] { return t.temporaryBytes() > (1 << 20); })) << "no rows were written";
            ::kill(static_cast<pid_t>(t.process.processId()), signal);
            EXPECT_EQ(t.finish(), status) << t.process.readAllStandardError().toStdString();
            // No --progress, so standard error stays empty.
            EXPECT_EQ(t.process.readAllStandardError(), QByteArray());  // a cancel is not a failure
            EXPECT_EQ(readAll(t.out), QByteArray("keep"));
            EXPECT_EQ(t.files(), kLeftAlone);
        }
    }
}

TEST(ExportTool, SigintEndsEveryWaitAtOnce) {
    REQUIRE_SERVER();
    // Every one of these waits lasts far longer than finish() waits, unless
    // the signal ends it.
    const auto interrupt = [](Tool& t) {
        ::kill(static_cast<pid_t>(t.process.processId()), SIGINT);
        // finish() gives the tool 30 seconds, so 130 here shows that the signal ended the wait.
        EXPECT_EQ(t.finish(), 130);
        EXPECT_EQ(readAll(t.out), QByteArray("keep"));
        EXPECT_EQ(t.files(), kLeftAlone);
    };
    {
        SCOPED_TRACE("connecting to a server that never answers");
        Tool t;
        FaultProxy silent(testsupport::serverPort(), FaultProxy::Fault::Stall, 0);
        // A 600-second connect timeout, so only the signal can end the connect.
        t.start(t.login(silent.port()) + QStringList{"--table", "t", "--output", t.out, "--connect-timeout", "600"});
        ASSERT_TRUE(silent.waitForConnections(1));
        interrupt(t);
    }
    {
        SCOPED_TRACE("waiting for the server's first row");
        Tool t;
        t.db.exec(QStringLiteral("CREATE VIEW sleepy AS SELECT 1 AS id, SLEEP(60) AS s"));
        t.start(t.login() + QStringList{"--table", "sleepy", "--output", t.out});
        long long statement = 0;
        // Holds the tool until its statement shows on the server.
        ASSERT_NE(statement = testsupport::waitForStatement(t.db.name(), QStringLiteral("FROM `sleepy`")), 0);
        interrupt(t);
        // The server stopped the statement too, so it holds no locks.
        EXPECT_EQ(testsupport::runningStatement(t.db.name(), QStringLiteral("FROM `sleepy`")), 0);
    }
    {
        SCOPED_TRACE("a link that stalls half-way through the rows");
        Tool t;
        // 20000 rows of 180 bytes of note, about 3.6 MB, so a stall at 200000 bytes lands part-way
        // through the rows.
        t.db.exec(QStringLiteral("CREATE TABLE t AS SELECT seq AS id, REPEAT('row text ', 20) AS note FROM seq_1_to_20000"));
        FaultProxy proxy(testsupport::serverPort(), FaultProxy::Fault::Stall, 200000);
        // With SSL disabled the proxy counts plain protocol bytes.
        t.start(t.login(proxy.port()) + QStringList{"--table", "t", "--output", t.out, "--ssl-mode", "disabled"});
        // Past this the link delivers nothing more.
        ASSERT_TRUE(proxy.waitForBytesFromServer(200000));
        interrupt(t);
    }
}

TEST(ExportTool, FirstRowFailureExitsOneAndKeepsTheOldFile) {
    REQUIRE_SERVER();
    Tool t;
    t.db.exec(QStringLiteral("CREATE FUNCTION refuse(x INT) RETURNS INT DETERMINISTIC BEGIN "
                             "IF x > 0 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no rows today'; END IF; RETURN x; END"));
    t.db.exec(QStringLiteral("CREATE VIEW refusing AS SELECT seq AS id, refuse(seq) AS r FROM seq_1_to_3"));
    t.start(t.login() + QStringList{"--table", "refusing", "--output", t.out});
    EXPECT_EQ(t.finish(), 1);
    // One failure, one line: the steps that fail after it for want of rows
    // say nothing more.
    EXPECT_EQ(t.process.readAllStandardError(), QByteArray("stavrix-export: no rows today\n"));
    EXPECT_EQ(readAll(t.out), QByteArray("keep"));
    EXPECT_EQ(t.files(), kLeftAlone);
}

TEST(ExportTool, AStatementWithoutRowsOrWithHiddenColumnsIsNeverAWrongFile) {
    REQUIRE_SERVER();
    Tool t;
    t.people();
    {
        SCOPED_TRACE("a condition that turns the statement into an assignment");
        // The text after WHERE is appended to the statement, so INTO @x, @y stores the row in user
        // variables and no result set comes back.
        t.start(t.login() + QStringList{"--table", "people", "--where", "id = 1 INTO @x, @y", "--output", t.out});
        EXPECT_EQ(t.finish(), 1);
        EXPECT_EQ(t.process.readAllStandardError(),
                  QByteArray("stavrix-export: The statement returned no result set, so there are no rows to export.\n"));
        EXPECT_EQ(readAll(t.out), QByteArray("keep"));
        EXPECT_EQ(t.files(), kLeftAlone);
    }
    {
        SCOPED_TRACE("the whole table includes its hidden columns, in table order");
        // An INVISIBLE column is left out of SELECT *, yet the tool's whole-table export includes
        // it, with its default of 7.
        t.db.exec(QStringLiteral("CREATE TABLE secret (id INT, hidden INT INVISIBLE DEFAULT 7, name VARCHAR(9))"));
        t.db.exec(QStringLiteral("INSERT INTO secret (id, name) VALUES (1, 'a')"));
        t.start(t.login() + QStringList{"--table", "secret", "--output", t.out});
        EXPECT_EQ(t.finish(), 0) << t.process.readAllStandardError().toStdString();
        EXPECT_EQ(readAll(t.out), QByteArray("id,hidden,name\r\n1,7,a\r\n"));
    }
}

TEST(ExportTool, UsageAndDatabaseMistakesSayWhatToDo) {
    REQUIRE_SERVER();
    Tool t;
    t.people();
    // Each port is out of range or not a number; the parser rejects it before any connect, with
    // exit 2 and a pointer to --help.
    for (const char* port : {"0", "65536", "x"}) {
        t.start({"--table", "people", "--port", port, "--output", t.out});
        EXPECT_EQ(t.finish(), 2) << port;
        EXPECT_EQ(t.process.readAllStandardError(),
                  QByteArray("stavrix-export: Invalid port \"") + port +
                      "\": the port must be a whole number from 1 to 65535.\n"
                      "stavrix-export: Run \"stavrix-export --help\" for the options.\n");
    }
    // Without --database the server knows no table; the line says what to pass.
    QStringList noDatabase = t.login();
    // The value after --database is removed first, because removing the flag first would shift the
    // index that finds the value.
    noDatabase.removeAt(noDatabase.indexOf(QStringLiteral("--database")) + 1);
    noDatabase.removeAll(QStringLiteral("--database"));
    t.start(noDatabase + QStringList{"--table", "people", "--output", t.out});
    // The server's error gives exit 1, with the option to pass.
    EXPECT_EQ(t.finish(), 1);
    EXPECT_EQ(t.process.readAllStandardError(),
              QByteArray("stavrix-export: No database selected; pass --database NAME\n"));
    EXPECT_EQ(readAll(t.out), QByteArray("keep"));
}

TEST(ExportTool, AReaderThatGoesAwayEndsTheToolQuietly) {
    REQUIRE_SERVER();
    Tool t;
    // 200000 rows of about 180 bytes each, tens of megabytes, far more than head reads.
    t.db.exec(QStringLiteral("CREATE TABLE t AS SELECT seq AS id, REPEAT('row text ', 20) AS note FROM seq_1_to_200000"));
    // As "| head -c 1000" does: read a little, then close the pipe.
    const QString script = QStringLiteral("\"$0\" \"$@\" --table t --output - | head -c 1000 >/dev/null; "
                                          "echo \"${PIPESTATUS[0]}\" >&2");
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), t.dir.path());
    shell.setProcessEnvironment(env);
    shell.start(QStringLiteral("bash"), QStringList{"-c", script, QStringLiteral(STAVRIX_EXPORT_BIN)} + t.login());
    ASSERT_TRUE(shell.waitForFinished(60000));
    // No message, and the status of a filter ended by its reader (SIGPIPE).
    EXPECT_EQ(shell.readAllStandardError(), QByteArray("141\n"));
    // Its statement, whose rows nobody reads any more, ended with it: left
    // alone it would hold the table until the server's write timeout.
    db::Connection watcher;
    // Opened before the wait so that it can later try to lock the table.
    watcher.open(t.db.login());
    QElapsedTimer since;
    since.start();
    EXPECT_TRUE(waitUntil([&] { return testsupport::runningStatement(t.db.name(), QStringLiteral("FROM `t`")) == 0; }));
    EXPECT_LT(since.elapsed(), 5000);
    // A five-second lock wait, so the ALTER below does not wait long if some session still holds
    // the table.
    watcher.Execute(QStringLiteral("SET SESSION lock_wait_timeout = 5"));
    // ALTER TABLE needs the table's metadata lock, which the export's statement would hold if it
    // lingered.
    watcher.Execute(QStringLiteral("ALTER TABLE t ADD COLUMN more INT"));
}

TEST(ExportTool, TerminatedWhileItsPipeIsFullItEndsAtOnce) {
    REQUIRE_SERVER();
    Tool t;
    t.db.exec(QStringLiteral("CREATE TABLE t AS SELECT seq AS id, REPEAT('row text ', 20) AS note FROM seq_1_to_100000"));
    const QString fifo = t.dir.filePath(QStringLiteral("pipe"));
    // A FIFO that the tool opens as its output path.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A reader that takes a few bytes and then no more.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    t.start(t.login() + QStringList{"--table", "t", "--output", fifo, "--quiet"});
    char some[4096];
    // The first bytes show that the tool is writing.
    ASSERT_TRUE(waitUntil([&] { return ::read(reader, some, sizeof some) > 0; }));
    // The pipe fills, and the tool waits in a write.
    ASSERT_TRUE(waitUntil([&] {
        int queued = 0;
        // FIONREAD gives the queued bytes and F_GETPIPE_SZ the pipe's capacity; once queued
        // reaches the capacity the tool's next write blocks.
        return ::ioctl(reader, FIONREAD, &queued) == 0 && queued >= ::fcntl(reader, F_GETPIPE_SZ);
    }));
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ::kill(static_cast<pid_t>(t.process.processId()), SIGTERM);
    // 143 is 128 plus SIGTERM (15).
    EXPECT_EQ(t.finish(), 143);
    EXPECT_LT(sinceSignal.elapsed(), 5000);
    ::close(reader);
    EXPECT_EQ(t.process.readAllStandardError(), QByteArray());
    // The server's statement, blocked writing to a client that read no
    // more, ended with its connection: it does not linger until the
    // server's own write timeout, holding its locks.
    db::Connection watcher;
    watcher.open(t.db.login());
    // The query text itself contains FROM `t`, so the watcher's own session is left out by ID <>
    // CONNECTION_ID().
    const auto lingering = [&] {
        return watcher.Execute(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() "
                                              "AND INFO LIKE '%FROM `t`%' AND ID <> CONNECTION_ID()"))
            ->value(0)
            .toInt();
    };
    EXPECT_TRUE(waitUntil([&] { return lingering() == 0; })) << lingering() << " still there";
    EXPECT_LT(sinceSignal.elapsed(), 5000);
}

TEST(ExportTool, FileSizeLimitFailsTheExportWithItsOwnMessage) {
    REQUIRE_SERVER();
    // Far below the export's 3 MB, and below the output buffer's size.
    constexpr rlim_t kLimit = 100000;
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary file" : "unnamed temporary file");
        Tool t;
        t.db.exec(QStringLiteral("CREATE TABLE t AS SELECT seq AS id, REPEAT('x', 100) AS pad FROM seq_1_to_30000"));
        // Runs in the child before exec, so only the tool gets the limit; by default a write past
        // RLIMIT_FSIZE raises SIGXFSZ, which would end the process instead of exiting 1.
        t.process.setChildProcessModifier([] {
            const struct rlimit limit {kLimit, kLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        t.start(t.login() + QStringList{"--table", "t", "--output", t.out}, named);
        EXPECT_EQ(t.finish(), 1) << "ended by a signal, or exited otherwise";
        // The message names the output path, not a temporary file, and gives the limit in bytes.
        EXPECT_EQ(t.process.readAllStandardError(),
                  QStringLiteral("stavrix-export: Writing the output file \"%1\" failed: the file size limit "
                                 "(ulimit -f) of 100000 bytes was reached.\n")
                      .arg(t.out)
                      .toUtf8());
        // The limit is hit in the temporary file, so the output still holds "keep".
        EXPECT_EQ(readAll(t.out), QByteArray("keep"));
        EXPECT_EQ(t.files(), kLeftAlone);
    }
}

TEST(ExportTool, ClosedStandardDescriptorsTakeNothingMeantForOthers) {
    REQUIRE_SERVER();
    // A descriptor closed at start would be the number of the next file the
    // tool opens, which would then receive rows or messages.
    struct Case {
        const char* what;
        std::vector<int> closed;
        QStringList args;  // after the login; OUT is the output file
        int exit;
        QByteArray out, err, file;
    };
    const QByteArray people("id,name\r\n1,Ann\r\n2,\r\n");
    // Each case closes some of the descriptors 0, 1 and 2 and states the exit status, captured
    // output, captured error and output file bytes it expects.
    const std::vector<Case> cases{
        {"no standard output, rows to it", {1}, {"--output", "-"}, 0, {}, {}, "keep"},
        {"no standard output, rows to the file", {1}, {"--output", "OUT"}, 0, {}, {}, people},
        {"no standard error, rows to standard output", {2}, {"--output", "-"}, 0, people, {}, "keep"},
        {"none of the three, a failure", {0, 1, 2}, {"--output", "OUT", "--where", "nonsense"}, 1, {}, {}, "keep"},
    };
    for (const Case& c : cases) {
        Tool t;
        t.people();
        // Copied so that the lambda holds its own list inside the child process.
        const std::vector<int> closed = c.closed;
        // Closes the listed descriptors in the child before exec, so the tool starts without them.
        t.process.setChildProcessModifier([closed] {
            for (const int fd : closed) ::close(fd);
        });
        // Every "OUT" in the arguments becomes the output file's path.
        t.start((t.login() + QStringList{"--table", "people"} + c.args).replaceInStrings(QStringLiteral("OUT"), t.out));
        EXPECT_EQ(t.finish(), c.exit) << c.what;
        EXPECT_EQ(t.process.readAllStandardOutput(), c.out) << c.what;
        EXPECT_EQ(t.process.readAllStandardError(), c.err) << c.what;
        EXPECT_EQ(readAll(t.out), c.file) << c.what;
        EXPECT_EQ(t.files(), kLeftAlone) << c.what;
    }
}

TEST(ExportTool, SaysWhenValuesWillNotReadBackWithoutChangingTheFile) {
    REQUIRE_SERVER();
    Tool t;
    t.db.exec(QStringLiteral("CREATE TABLE notes (id INT, note VARCHAR(20))"));
    // In C++ '\\n' is the two characters backslash and n, which the server reads in the string as
    // a line break.
    t.db.exec(QStringLiteral("INSERT INTO notes VALUES (1, 'a,b'), (2, 'say \"x\"'), (3, 'two\\nlines'), (4, 'plain'), "
                             "(5, NULL)"));
    // Without quotes the bytes are written raw, so three values, 'a,b', the quoted x and the two
    // lines, will not read back whole, hence the count of 3 in the warning.
    const QByteArray plainBytes("id,note\r\n1,a,b\r\n2,say \"x\"\r\n3,two\nlines\r\n4,plain\r\n5,\r\n");
    const struct {
        const char* what;
        QStringList options;
        QByteArray said;
    } cases[] = {
        {"without quotes", {}, "stavrix-export: warning: 3 values contain the separator, a quotation mark or a line break; "
                               "--quote needed keeps them whole\n"},
        {"without quotes, quietly", {"--quiet"}, ""},
        {"with quotes", {"--format", "csv"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        t.start(t.login() + QStringList{"--table", "notes", "--output", t.out} + c.options);
        EXPECT_EQ(t.finish(), 0);
        EXPECT_EQ(t.process.readAllStandardError(), c.said);
        // Only the first case, with no options, checks the bytes.
        if (c.options.isEmpty()) {
            EXPECT_EQ(readAll(t.out), plainBytes);  // the bytes are the same as ever
        }
    }
}

// A mistyped table or option is answered in one line that names the one
// meant when one is close, every line beginning with the tool's name.
TEST(ExportTool, MistakesNameWhatWasMeant) {
    REQUIRE_SERVER();
    Tool t;
    t.people();
    // The start of the server's message, with the table qualified by the scratch database's name.
    const QByteArray missing = "stavrix-export: Table '" + t.db.name().toUtf8() + ".";
    const struct {
        QStringList args;
        int status;
        QByteArray err;
    } cases[] = {
        {t.login() + QStringList{"--table", "peple", "--output", t.out}, 1,
         missing + "peple' doesn't exist; did you mean people?\n"},
        {t.login() + QStringList{"--table", "invoices", "--output", t.out}, 1, missing + "invoices' doesn't exist\n"},
        {t.login() + QStringList{"--table", "peolpe", "--load-data", "--output", t.out}, 1,
         missing + "peolpe' doesn't exist; did you mean people?\n"},
        {t.login() + QStringList{"--tabel", "people", "--output", t.out}, 2,
         "stavrix-export: Unknown option --tabel; did you mean --table?\n"
         "stavrix-export: Run \"stavrix-export --help\" for the options.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        t.start(c.args);
        EXPECT_EQ(t.finish(), c.status);
        EXPECT_EQ(t.process.readAllStandardError(), c.err);
        EXPECT_EQ(readAll(t.out), QByteArray("keep"));
    }
}

// With --progress into a log: a line per update with a line break, each
// beginning with the tool's name; a signal half-way adds the one line of
// what it stopped and that the old file is kept.
TEST(ExportTool, ALogReadsLineByLineAndAStopSaysWhatItKept) {
    REQUIRE_SERVER();
    Tool t;
    t.db.exec(QStringLiteral("CREATE VIEW slow AS SELECT seq AS id, REPEAT('x', 4000) AS pad, "
                             "SLEEP(0.0005) AS s FROM seq_1_to_100000"));
    t.start(t.login() + QStringList{"--table", "slow", "--output", t.out, "--progress"});
    // Stopped once the first progress line is out.
    QByteArray err;
    // Reads standard error in steps of at most 50 ms until a progress line, marked by " rows, ",
    // has come out.
    ASSERT_TRUE(waitUntil([&] {
        t.process.waitForReadyRead(50);
        err += t.process.readAllStandardError();
        return err.contains(" rows, ");
    })) << "no progress was shown: " << err.toStdString();
    ::kill(static_cast<pid_t>(t.process.processId()), SIGTERM);
    // 128 + SIGTERM is 143.
    EXPECT_EQ(t.finish(), 128 + SIGTERM);
    err += t.process.readAllStandardError();
    // Progress into a pipe ends each line with a line break, never a carriage return that would
    // overwrite it.
    EXPECT_FALSE(err.contains('\r')) << err.toStdString();
    // Every line but the last must be a progress line; the last is the stop line.
    const QList<QByteArray> lines = err.trimmed().split('\n');
    ASSERT_GE(lines.size(), 2) << err.toStdString();
    for (const QByteArray& line : lines.mid(0, lines.size() - 1))
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^stavrix-export: [0-9,]+ rows, "))
                        .match(QString::fromUtf8(line))
                        .hasMatch())
            << line.toStdString();
    // The path is escaped because it may hold regex characters.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^stavrix-export: SIGTERM stopped the export after [0-9,]+ rows; "
                                                  "the old ") +
                                   QRegularExpression::escape(t.out) + QStringLiteral(" is kept\\.$"))
                    .match(QString::fromUtf8(lines.back()))
                    .hasMatch())
        << lines.back().toStdString();
    EXPECT_EQ(readAll(t.out), QByteArray("keep"));
    EXPECT_EQ(t.files(), kLeftAlone);
}

namespace {

// The rows Python's csv module reads from a file (gzip-compressed when its
// name ends in .gz), as JSON.
QByteArray csvRows(const QString& file, const QString& delimiter = QStringLiteral(",")) {
    // strict=True makes Python raise on malformed CSV, utf-8-sig drops a leading byte order mark,
    // and newline='' leaves line breaks inside values to the csv reader.
    const char* const script = "import csv, gzip, json, sys\n"
                               "f = (gzip.open if sys.argv[1].endswith('.gz') else open)(sys.argv[1], 'rt', "
                               "newline='', encoding='utf-8-sig')\n"
                               "print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2], strict=True))))\n";
    const testsupport::Ran read = testsupport::run(QStringLiteral("python3"), {"-c", script, file, delimiter});
    // A nonzero exit means Python could not read the file as CSV.
    EXPECT_EQ(read.exitCode, 0) << read.err.toStdString();
    return read.out.trimmed();
}

}  // namespace

// Quoted text is read as CSV: a BIT is its number there, over one connection
// or several; text without quotes keeps the server's bytes.
TEST(ExportTool, BitValuesAreNumbersInQuotedTextAndBytesWithout) {
    REQUIRE_SERVER();
    Tool t;
    t.db.exec(QStringLiteral("CREATE TABLE bits (id INT PRIMARY KEY, b1 BIT(1), b8 BIT(8), b64 BIT(64))"));
    // b8 all ones is 255, b64 all ones is 2^64 - 1 = 18446744073709551615, and row 2's NULL b64
    // becomes an empty field.
    t.db.exec(QStringLiteral("INSERT INTO bits VALUES (1, b'1', b'11111111', 0xFFFFFFFFFFFFFFFF), (2, b'0', 0, NULL)"));
    for (const QStringList& options :
         {QStringList{"--format", "csv"}, QStringList{"--format", "excel"}, QStringList{"--quote", "all", "--jobs", "2"}}) {
        t.start(t.login() + QStringList{"--table", "bits", "--output", t.out, "--quiet"} + options);
        ASSERT_EQ(t.finish(), 0);
        EXPECT_EQ(csvRows(t.out), R"([["id", "b1", "b8", "b64"], ["1", "1", "255", "18446744073709551615"], )"
                                  R"(["2", "0", "0", ""]])")
            << options.join(' ').toStdString();
    }
    t.start(t.login() + QStringList{"--table", "bits", "--output", t.out, "--quiet"});
    ASSERT_EQ(t.finish(), 0);
    // Without quotes each BIT is its raw bytes: one byte for b1 and b8, eight for b64, and zero
    // bytes in row 2. The size 38 (14 + 16 + 8 per line) is given because the text holds NUL
    // bytes.
    EXPECT_EQ(readAll(t.out), QByteArray("id,b1,b8,b64\r\n1,\x01,\xff,\xff\xff\xff\xff\xff\xff\xff\xff\r\n2,\0,\0,\r\n", 38));
}

// In the tool a .csv name means CSV, and .tsv CSV between tabs; raw text is
// what --format text and --quote none still write.
TEST(ExportTool, ACsvNameWritesCsvThatACsvReaderSplitsRight) {
    REQUIRE_SERVER();
    Tool t;
    t.db.exec(QStringLiteral("CREATE TABLE products (id INT PRIMARY KEY, name VARCHAR(60))"));
    t.db.exec(QStringLiteral("INSERT INTO products VALUES (1, 'Coffee beans, dark roast'), (2, 'Tea \"green\"')"));
    // A lowercase .csv, an uppercase .CSV with .gz for gzip, and .tsv with tabs between fields.
    for (const auto& [name, delimiter] : {std::pair{"p.csv", ","}, {"p.CSV.gz", ","}, {"p.tsv", "\t"}}) {
        t.start(t.login() + QStringList{"--table", "products", "--output", t.dir.filePath(QLatin1String(name))});
        ASSERT_EQ(t.finish(), 0);
        EXPECT_EQ(t.process.readAllStandardError(), QByteArray()) << name;  // quoted: nothing to warn of
        EXPECT_EQ(csvRows(t.dir.filePath(QLatin1String(name)), QLatin1String(delimiter)),
                  R"([["id", "name"], ["1", "Coffee beans, dark roast"], ["2", "Tea \"green\""]])")
            << name;
    }
    for (const QStringList& raw : {QStringList{"--format", "text"}, QStringList{"--quote", "none"}}) {
        t.start(t.login() + QStringList{"--table", "products", "--output", t.dir.filePath("raw.csv"), "--quiet"} + raw);
        ASSERT_EQ(t.finish(), 0);
        // Raw text writes the comma and the quotation marks as they are.
        EXPECT_EQ(readAll(t.dir.filePath("raw.csv")), QByteArray("id,name\r\n1,Coffee beans, dark roast\r\n2,Tea \"green\"\r\n"));
    }
}

// The last line names the files that are there, parts and shards by their
// own names, and how much they hold on disk, compressed or not.
TEST(ExportTool, TheLastLineNamesTheFilesWrittenAndTheirSizeOnDisk) {
    REQUIRE_SERVER();
    Tool t;
    t.db.exec(QStringLiteral("CREATE TABLE ev (id INT PRIMARY KEY, pad VARCHAR(200))"));
    t.db.exec(QStringLiteral("INSERT INTO ev SELECT seq, REPEAT('abc', 50) FROM seq_1_to_3000"));
    const QString dir = t.dir.path() + QLatin1Char('/');
    // --split-rows 1000 over 3000 rows gives three numbered parts, and --shard 2/4 names its one
    // file after the shard.
    const std::vector<std::pair<QStringList, QStringList>> cases{
        {{"--output", dir + "ev.csv"}, {"ev.csv"}},
        {{"--output", dir + "ev.csv.gz", "--split-rows", "1000", "--jobs", "2"},
         {"ev.0001.csv.gz", "ev.0002.csv.gz", "ev.0003.csv.gz"}},
        {{"--output", dir + "sh.parquet", "--shard", "2/4"}, {"sh.2-of-4.parquet"}},
    };
    for (const auto& [options, files] : cases) {
        t.start(t.login() + QStringList{"--table", "ev", "--progress"} + options);
        ASSERT_EQ(t.finish(), 0);
        long long onDisk = 0;
        // The size is summed from the files as they lie on disk, compressed or not.
        for (const QString& f : files) onDisk += QFileInfo(dir + f).size();
        // One file is named by its path; several are counted and named by the first and the last.
        const QString names = files.size() == 1 ? dir + files.front()
                                                : QStringLiteral("3 files, ") + dir + files.front() + " to " + dir + files.back();
        // A line break is put before the captured error, so the summary line matches whether or
        // not it comes first.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\nstavrix-export: Wrote [0-9,]+ rows ") +
                                       QRegularExpression::escape("(" + cli::sizeText(onDisk) + ") to " + names) +
                                       QStringLiteral(" in [0-9.:]+( s)?\n"))
                        .match(QLatin1Char('\n') + QString::fromLocal8Bit(t.process.readAllStandardError()))
                        .hasMatch())
            << cli::sizeText(onDisk).toStdString() << " " << names.toStdString();
    }
}

// A backup holding its lock makes --jobs wait: the tool says so while it
// waits, not at the end, and goes on over every connection once the
// backup lets go.
TEST(ExportTool, SaysAtOnceThatItWaitsForALockAnotherSessionHolds) {
    REQUIRE_SERVER();
    // The tool and its scratch database use the locks server's port.
    Tool t(testsupport::locksPort());
    t.db.exec(QStringLiteral("CREATE TABLE t (id INT PRIMARY KEY)"));
    t.db.exec(QStringLiteral("INSERT INTO t SELECT seq FROM seq_1_to_3"));
    db::Connection backup;
    backup.open(t.db.login());
    // BACKUP STAGE START and then BLOCK_COMMIT take the backup lock, which makes the tool's --jobs
    // start wait.
    backup.Execute(QStringLiteral("BACKUP STAGE START"));
    backup.Execute(QStringLiteral("BACKUP STAGE BLOCK_COMMIT"));
    t.start(t.login(testsupport::locksPort()) + QStringList{"--table", "t", "--jobs", "2", "--no-header", "--output", t.out});
    QByteArray said;
    t.process.setReadChannel(QProcess::StandardError);
    while (!said.contains('\n') && t.process.waitForReadyRead(30000)) said += t.process.readAllStandardError();
    // Still running: the warning came while the tool was waiting, not at its end.
    EXPECT_EQ(t.process.state(), QProcess::Running);
    // Ending the backup stage frees the lock so the tool can go on.
    backup.Execute(QStringLiteral("BACKUP STAGE END"));
    EXPECT_EQ(t.finish(), 0);
    said += t.process.readAllStandardError();
    // Two warnings: the wait for the lock, then that three rows fit in one chunk and are read over
    // one connection.
    EXPECT_EQ(said, QByteArray("stavrix-export: warning: --jobs 2 waits for a moment's global read lock that another "
                               "session holds (a backup under way, BACKUP STAGE or FLUSH TABLES); waiting 8 seconds "
                               "more before reading over one connection.\n"
                               "stavrix-export: warning: The table t is read over one connection: its rows fit in one "
                               "chunk.\n"));
    // --no-header, so the file holds only the ids.
    EXPECT_EQ(readAll(t.out), QByteArray("1\r\n2\r\n3\r\n"));
}
