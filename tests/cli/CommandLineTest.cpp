/*
 * Tests the export tool's command line in two ways. It parses in-process against a throwaway
 * settings file with no option files, and it runs the built tool as a child process against a live
 * server to check its bytes, exit status and error lines. The runs give the tool a private config
 * folder through XDG_CONFIG_HOME, so the user's settings are neither read nor changed. Exit status
 * 0 means the export finished, 1 a failure while running, and 2 a usage error. The server tests
 * also check that a failure or a kill leaves an existing output file as it was.
 */
#include "cli/CommandLine.h"
#include "export/ExportFixture.h"
#include "platform/DesktopFolder.h"
#include "platform/Settings.h"
#include "support/PipeWatchdog.h"

#include <QDir>
#include <QProcess>
#include <QThread>
#include <QSettings>
#include <sys/stat.h>

using cli::ParsedCommandLine;
using testsupport::readAll;
using testsupport::writeFile;

namespace {

// Settings live in an INI file inside a temporary folder, which goes away with the struct.
struct StoredSettings {
    QTemporaryDir dir;
    QSettings store{dir.filePath(QStringLiteral("Stavrix.ini")), QSettings::IniFormat};
    platform::Settings settings{store};

    // No option file: this machine's own would change what is read.
    ParsedCommandLine parse(QStringList args) {
        args.prepend(QStringLiteral("stavrix-export"));
        // Every option-file choice gets an empty answer, so login values come only from the
        // arguments, the stored settings and the defaults.
        return cli::parseExportCommandLine(args, settings, [](const db::OptionFileChoice&) { return cli::OptionFileSettings(); });
    }
};

struct ToolRun {
    // Stays -1 for a run that did not end normally, such as a crash or a kill, so it never matches
    // 0, 1 or 2.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the real tool with its settings in a folder of its own.
ToolRun runTool(const QStringList& args, const QString& configHome) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt's settings on Linux are found under XDG_CONFIG_HOME, so pointing it at the test folder
    // keeps the tool off the user's own configuration.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(STAVRIX_EXPORT_BIN), args);
    // Waits at most 60 seconds; both streams are read only after that, so a finished tool's output
    // is complete.
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

}  // namespace

TEST(CommandLine, LoginDefaultsToStoredSettingsAndOptionsOverride) {
    StoredSettings s;
    s.settings.write(platform::keys::Server, QStringLiteral("db.local"));
    s.settings.write(platform::keys::User, QStringLiteral("ann"));
    s.settings.write(platform::keys::Password, QStringLiteral("stored"));
    s.settings.write(platform::keys::Database, QStringLiteral("shop"));

    auto p = s.parse({"--table", "orders"});
    ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::Run) << p.message.toStdString();
    const auto& login = p.job.request.connection;
    EXPECT_EQ(login.server, QStringLiteral("db.local"));
    EXPECT_EQ(login.user, QStringLiteral("ann"));
    EXPECT_EQ(login.password, QStringLiteral("stored"));
    EXPECT_EQ(login.database, QStringLiteral("shop"));
    EXPECT_EQ(login.port, QStringLiteral("3306"));  // never stored: the default
    EXPECT_EQ(testsupport::tableOf(p.job.request).table, QStringLiteral("orders"));
    EXPECT_EQ(testsupport::tableOf(p.job.request).columns, QStringList());  // every column
    // With no --output the file goes to the platform's default output path; the separator defaults
    // to a comma, the header line is on and the tool is not quiet.
    EXPECT_EQ(testsupport::outputOf(p.job.request), platform::DefaultOutputPath());
    EXPECT_EQ(p.job.request.separator, QStringLiteral(","));
    EXPECT_TRUE(p.job.request.headerLine);
    EXPECT_FALSE(p.job.quiet);

    const QString pwFile = s.dir.filePath(QStringLiteral("pw"));
    // Only the first line of the password file counts and its CRLF is cut, so the password is
    // "from;file"; an empty --separator stays empty, and a column name with a backtick is passed
    // on as given.
    writeFile(pwFile, "from;file\r\nsecond line\n");
    p = s.parse({"--table", "t", "--column", "b", "--column", "a`x", "--output", "/tmp/o.csv", "--separator", "",
                 "--no-header", "--server", "h", "--port", "3307", "--user", "u", "--password-file", pwFile,
                 "--database", "d", "--quiet"});
    ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::Run) << p.message.toStdString();
    const auto& given = p.job.request.connection;
    EXPECT_EQ(testsupport::tableOf(p.job.request).columns, (QStringList{"b", "a`x"}));
    EXPECT_EQ(given.password, QStringLiteral("from;file"));
    EXPECT_EQ(p.job.request.separator, QString());
    EXPECT_EQ(testsupport::outputOf(p.job.request), QStringLiteral("/tmp/o.csv"));
    EXPECT_EQ(given.server + given.port + given.user + given.database, QStringLiteral("h3307ud"));
    EXPECT_FALSE(p.job.request.headerLine);
    EXPECT_TRUE(p.job.quiet);
    // Reading options never writes the settings.
    EXPECT_EQ(s.settings.read(platform::keys::Server, QString()), QStringLiteral("db.local"));
}

TEST(CommandLine, UsageErrorsSayWhatIsWrong) {
    StoredSettings s;
    // An empty command line is an error whose message begins with the missing table.
    EXPECT_EQ(s.parse({}).outcome, ParsedCommandLine::Outcome::Error);
    EXPECT_TRUE(s.parse({}).message.startsWith(QStringLiteral("Missing --table NAME.")));
    // --password alone asks for the password, as the server's clients do; a
    // word after it is no password.
    EXPECT_TRUE(s.parse({"--table", "t", "--password", "x"})
                    .message.startsWith(QStringLiteral("--password alone asks for the password;")));
    EXPECT_TRUE(s.parse({"--table", "t", "--password-file", "/nonexistent/pw"})
                    .message.startsWith(QStringLiteral("Cannot read the password file \"/nonexistent/pw\"")));
    // --help is an outcome of its own, and its text must name every option and the exit statuses.
    const auto help = s.parse({"--help"});
    EXPECT_EQ(help.outcome, ParsedCommandLine::Outcome::Help);
    for (const char* option : {"--table", "--column", "--output", "--separator", "--no-header", "--server", "--port",
                               "--user", "--password-file", "--database", "--quiet", "Exit status"})
        EXPECT_TRUE(help.message.contains(QLatin1String(option))) << option;
}

TEST(CommandLine, ToolWritesTheWizardsBytesAndExitsZero) {
    REQUIRE_SERVER();
    testsupport::ExportRun r;
    r.people();
    const QString pw = r.dir.filePath(QStringLiteral("pw"));
    // The password file ends with a newline, as an editor would write it, and the tool must drop
    // it.
    writeFile(pw, r.state.Login.password.toUtf8() + "\n");
    const QString out = r.dir.filePath(QStringLiteral("tool.txt"));
    const QStringList login{"--server", r.state.Login.server, "--port", r.state.Login.port, "--user", r.state.Login.user,
                            "--password-file", pw, "--database", r.db.name()};

    // The output must match, byte for byte, what the wizard's own export writes for the same
    // table.
    auto run = runTool(login + QStringList{"--table", "people", "--output", out}, r.dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QByteArray());  // not a terminal: no progress line
    EXPECT_EQ(readAll(out), r.run());   // same bytes as the wizard's export

    // With one column, "|" and no header, each row is just its value ended by CRLF.
    run = runTool(login + QStringList{"--table", "people", "--output", out, "--column", "name", "--separator", "|",
                                      "--no-header"}, r.dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(readAll(out), QByteArray("Ann\r\n\r\n"));
}

TEST(CommandLine, ToolReportsEachFailureOnOneLineAndExitsOne) {
    REQUIRE_SERVER();
    testsupport::ExportRun r;
    r.people();
    const QString out = r.dir.filePath(QStringLiteral("tool.txt"));
    writeFile(out, "keep");
    // Nothing listens on this port, so the connection is refused; "keep" in the output file must
    // survive the failure.
    const unsigned closed = testsupport::closedPort();
    auto run = runTool({"--server", r.state.Login.server, "--port", QString::number(closed), "--user",
                        "nobody", "--table", "people", "--output", out, "--quiet"}, r.dir.path());
    EXPECT_EQ(run.exitCode, 1);
    const QList<QByteArray> lines = run.err.trimmed().split('\n');
    // The cause once; what then fails only because of it says nothing more.
    ASSERT_EQ(lines.size(), 1) << run.err.toStdString();
    // The route tried and what happened, in words.
    EXPECT_EQ(lines[0], "stavrix-export: Cannot connect to 127.0.0.1 port " + QByteArray::number(closed) +
                            ": connection refused.");
    EXPECT_FALSE(lines[0].contains("step")) << "a window's step means nothing to a shell";
    EXPECT_EQ(readAll(out), QByteArray("keep"));

    // A value option at the very end has no value: a usage error with exit 2.
    run = runTool({"--separator"}, r.dir.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.startsWith("stavrix-export: Missing value after '--separator'.")) << run.err.toStdString();
}

TEST(CommandLine, KilledHalfWayLeavesOldFileAndNoTemporaryFile) {
    REQUIRE_SERVER();
    testsupport::ExportRun r;
    // A view slow enough to be caught with megabytes already written.
    r.db.exec(QStringLiteral("CREATE VIEW slow AS SELECT seq AS id, REPEAT('x', 4000) AS pad, SLEEP(0.0005) AS s "
                             "FROM seq_1_to_100000"));
    const QString pw = r.dir.filePath(QStringLiteral("pw"));
    writeFile(pw, r.state.Login.password.toUtf8());
    const QString out = r.dir.filePath(QStringLiteral("tool.txt"));
    writeFile(out, "keep");

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), r.dir.path());
    // temporaryBytes() reads the tool's /proc entries, which only the
    // superuser may read while the tool keeps itself from being dumped.
    if (::geteuid() != 0) env.insert(QStringLiteral("STAVRIX_ALLOW_CORE_DUMPS"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(STAVRIX_EXPORT_BIN),
            {"--server", r.state.Login.server, "--port", r.state.Login.port, "--user", r.state.Login.user, "--password-file", pw,
             "--database", r.db.name(), "--table", "slow", "--output", out});
    ASSERT_TRUE(p.waitForStarted());
    // Waits until the tool's temporary file for tool.txt holds more than 1 << 20 = 1048576 bytes,
    // so the kill interrupts an export well under way.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return testsupport::temporaryBytes(p.processId(), r.dir.path(), QStringLiteral("tool.txt")) > (1 << 20);
    })) << "no megabyte was written";
    ASSERT_EQ(p.state(), QProcess::Running) << "the export ended too soon to be interrupted";
    // On Unix kill sends SIGKILL, so the tool cannot clean up afterwards: only the password file
    // and the untouched tool.txt may remain, hidden files included.
    p.kill();
    p.waitForFinished();
    EXPECT_EQ(readAll(out), QByteArray("keep"));
    EXPECT_EQ(QDir(r.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // pw and tool.txt
}

TEST(CommandLine, ToolReportsAPipeWithoutReaderAtOnce) {
    REQUIRE_SERVER();
    testsupport::ExportRun r;
    r.people();
    const QString pw = r.dir.filePath(QStringLiteral("pw"));
    writeFile(pw, r.state.Login.password.toUtf8());
    const QString fifo = r.dir.filePath(QStringLiteral("pipe"));
    // The FIFO has no reader, so an ordinary open for writing would block.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // The watchdog's fired() reports afterwards whether the tool waited on the pipe; it is stopped
    // as soon as the tool ends.
    testsupport::PipeWatchdog watchdog(QFile::encodeName(fifo));
    const auto run = runTool({"--server", r.state.Login.server, "--port", r.state.Login.port, "--user", r.state.Login.user,
                              "--password-file", pw, "--database", r.db.name(), "--table", "people", "--output", fifo},
                             r.dir.path());
    watchdog.stop();
    EXPECT_FALSE(watchdog.fired()) << "the tool waited for a reader";
    // Instead of hanging, the tool must fail with exit 1 and one line naming the pipe.
    EXPECT_EQ(run.exitCode, 1);
    const QList<QByteArray> lines = run.err.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1) << run.err.toStdString();
    EXPECT_EQ(lines[0], "stavrix-export: The output file \"" + QFile::encodeName(fifo) +
                            "\" is a pipe that no program reads.");
}
