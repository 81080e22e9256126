/*
 * Tests the export tool's link options: compression, SSL mode and certificate authority file,
 * socket and protocol, and the connect and read timeouts. The parse helper runs
 * parseExportCommandLine in the test process with a settings store that lives only for that call,
 * so each case is about the options alone. The tests that need a server use LinkedTool to start
 * the built stavrix-export program against a scratch table through a FaultProxy, which can strip
 * TLS, stall after a given number of bytes, or count the bytes each way. They then check the exit
 * code, the first line of standard error and whether the old output file survived. expected()
 * exports the same table through the wizard's path, and the tool's file must match those bytes.
 */
#include "cli/CommandLine.h"
#include "export/ExportFixture.h"
#include "cli/LinkCommandLine.h"
#include "platform/Settings.h"
#include "support/FaultProxy.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>

#include <sys/stat.h>

using cli::ParsedCommandLine;
using testsupport::FaultProxy;
using testsupport::readAll;
using testsupport::writeFile;

namespace {

// The program name goes first and --table t is appended last, so a case lists only the options it
// tests; the temporary INI file is removed when this returns.
ParsedCommandLine parse(QStringList args) {
    QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("Stavrix.ini")), QSettings::IniFormat);
    const platform::Settings settings(store);
    args.prepend(QStringLiteral("stavrix-export"));
    args << QStringLiteral("--table") << QStringLiteral("t");
    return cli::parseExportCommandLine(args, settings);
}

// A table in a scratch database and the tool pointed at it through a port
// of the test's choosing, with an old output file to keep or replace.
struct LinkedTool {
    // Each LinkedTool gets its own scratch database, which holds the table t that rows() creates.
    testsupport::ScratchDatabase db;
    QTemporaryDir dir;
    // out and pw are built from dir, which works only because dir is declared above them: members
    // are initialised in declaration order.
    QString out = dir.filePath(QStringLiteral("out.txt"));
    QString pw = dir.filePath(QStringLiteral("pw"));
    // Stays -1 until a run ends normally; a crash or a kill also leaves -1, so no such run can
    // pass for exit code 0 or 1.
    int exitCode = -1;
    // Standard error split into lines; value(0) gives an empty array when nothing was written, so
    // a comparison fails instead of reading past the end.
    QList<QByteArray> errLines;
    double seconds = 0;

    LinkedTool() {
        // The password is read from STAVRIX_TEST_PASSWORD into a file for --password-file, so it
        // is not given on the tool's command line.
        writeFile(pw, qEnvironmentVariable("STAVRIX_TEST_PASSWORD").toUtf8());
        // The content that every failed run must leave unchanged.
        writeFile(out, "old file");
    }
    void rows(int count) {
        // Each row carries the same nine characters repeated twenty times, 180 in all, which gives
        // the compression test text that shrinks well.
        db.exec(QStringLiteral("CREATE TABLE t AS SELECT seq AS id, REPEAT('row text ', 20) AS note FROM seq_1_to_%1")
                    .arg(count));
    }
    // The bytes the wizard writes for the same table.
    QByteArray expected() {
        // Comma separator and header line on the wizard's side; the tool runs with only --table
        // and --output, so its default format must give these same bytes.
        testsupport::RecordingObserver observer;
        state::WizardState s = testsupport::wizardLogin(db.login());
        s.TableName = QStringLiteral("t");
        s.OutputPath = dir.filePath(QStringLiteral("wizard.txt"));
        s.Separator = QStringLiteral(",");
        s.HeaderLine = true;
        exporter::Export(state::exportRequest(s), testTargets()).run(observer);  // every column
        return readAll(s.OutputPath);
    }
    void run(unsigned port, const QStringList& link) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The program looks for its configuration under the test's folder, not under the user's.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
        p.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        // The link options come after the fixed ones, so each test adds only what it is about.
        p.start(QStringLiteral(STAVRIX_EXPORT_BIN),
                QStringList{"--server", "127.0.0.1", "--port", QString::number(port), "--user",
                            qEnvironmentVariable("STAVRIX_TEST_USER"), "--password-file", pw, "--database",
                            db.name(), "--table", "t", "--output", out, "--quiet"} +
                    link);
        // Only a bound on a broken run: without the timeouts it would wait 5000 seconds.
        const bool finished = p.waitForFinished(60000);
        // Taken before any kill, so seconds measures how long the tool took to give up.
        seconds = clock.elapsed() / 1000.0;
        // A process still running after a minute is killed; the second wait then collects it
        // before its status is read.
        if (!finished) p.kill();
        EXPECT_TRUE(finished) << "still waiting after a minute";
        p.waitForFinished();
        exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // Trimming first keeps the final newline from adding an empty last line.
        errLines = p.readAllStandardError().trimmed().split('\n');
    }
};

}  // namespace

TEST(LinkCommandLine, DefaultsAreAutoPreferredAndTheToolsTimeouts) {
    // Only --table t is given, so every link value seen here is a default.
    auto p = parse({});
    ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::Run) << p.message.toStdString();
    EXPECT_EQ(p.job.request.connection.link.compression, db::Compression::Auto);
    EXPECT_EQ(p.job.request.connection.link.sslMode, db::SslMode::Preferred);
    EXPECT_EQ(p.job.request.connection.link.sslCa, QString());
    EXPECT_EQ(p.job.request.connection.connectTimeout, 15);
    EXPECT_EQ(p.job.request.connection.readTimeout, 5000);

    QTemporaryDir dir;
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    // The file must exist: a CA path that cannot be read is a usage error (see the next test).
    writeFile(ca, "authority");
    // VERIFY-identity shows the mode is read without regard to case; --read-timeout=2147483 uses
    // the = form and the highest value accepted, one below the 2147484 refused in the next test.
    p = parse({"--compress", "on", "--ssl-mode", "VERIFY-identity", "--ssl-ca", ca, "--connect-timeout", "3",
               "--read-timeout=2147483"});
    ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::Run) << p.message.toStdString();
    EXPECT_EQ(p.job.request.connection.link.compression, db::Compression::On);
    EXPECT_EQ(p.job.request.connection.link.sslMode, db::SslMode::VerifyIdentity);
    EXPECT_EQ(p.job.request.connection.link.sslCa, ca);
    EXPECT_EQ(p.job.request.connection.connectTimeout, 3);
    EXPECT_EQ(p.job.request.connection.readTimeout, 2147483);

    const struct {
        const char* value;
        db::Compression compression;
    } compressions[] = {{"auto", db::Compression::Auto}, {"Off", db::Compression::Off}, {"ON", db::Compression::On}};
    // Mixed-case values must give the same modes as lower case.
    for (const auto& c : compressions)
        EXPECT_EQ(parse({"--compress", c.value}).job.request.connection.link.compression, c.compression) << c.value;
    const struct {
        const char* value;
        db::SslMode mode;
    } modes[] = {{"disabled", db::SslMode::Disabled},
                 {"preferred", db::SslMode::Preferred},
                 {"required", db::SslMode::Required}};
    for (const auto& m : modes) EXPECT_EQ(parse({"--ssl-mode", m.value}).job.request.connection.link.sslMode, m.mode) << m.value;
}

TEST(LinkCommandLine, ValuesThatCannotWorkAreUsageErrors) {
    // Every error message ends with this pointer to --help, joined by a newline.
    const QString usage = QStringLiteral("\nRun \"stavrix-export --help\" for the options.");
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--compress", "yes"}, "Unknown --compress value \"yes\": use auto, on or off."},
        {{"--compress", ""}, "Unknown --compress value \"\": use auto, on or off."},
        {{"--ssl-mode", "verify_ca"},
         "Unknown --ssl-mode value \"verify_ca\": use disabled, preferred, required, verify-ca or verify-identity."},
        {{"--ssl-mode", "verify-ca"}, "--ssl-mode verify-ca needs --ssl-ca FILE."},
        {{"--ssl-mode", "verify-identity"}, "--ssl-mode verify-identity needs --ssl-ca FILE."},
        {{"--ssl-ca", "/etc/hostname"}, "--ssl-ca is used only with --ssl-mode verify-ca or verify-identity."},
        {{"--ssl-mode", "required", "--ssl-ca", "/etc/hostname"},
         "--ssl-ca is used only with --ssl-mode verify-ca or verify-identity."},
        {{"--ssl-mode", "verify-ca", "--ssl-ca", "/nonexistent/ca.pem"},
         "Cannot read the certificate authority file \"/nonexistent/ca.pem\": No such file or directory"},
        {{"--connect-timeout", "0"},
         "Invalid --connect-timeout \"0\": give a whole number of seconds from 1 to 2147483."},
        {{"--connect-timeout", "1.5"},
         "Invalid --connect-timeout \"1.5\": give a whole number of seconds from 1 to 2147483."},
        {{"--read-timeout", "2147484"},
         "Invalid --read-timeout \"2147484\": give a whole number of seconds from 1 to 2147483."},
        {{"--read-timeout", "-5"}, "Invalid --read-timeout \"-5\": give a whole number of seconds from 1 to 2147483."},
        {{"--read-timeout", " 5"}, "Invalid --read-timeout \" 5\": give a whole number of seconds from 1 to 2147483."},
        {{"--read-timeout", "%1"}, "Invalid --read-timeout \"%1\": give a whole number of seconds from 1 to 2147483."},
        {{"--connect-timeout", "%3%2"},
         "Invalid --connect-timeout \"%3%2\": give a whole number of seconds from 1 to 2147483."},
        {{"--protocol", "udp"}, "Unknown --protocol value \"udp\": use tcp or socket."},
        {{"--protocol", "Pipe"}, "--protocol Pipe works only on Windows: use tcp or socket."},
        {{"--protocol", "memory"}, "--protocol memory works only on Windows: use tcp or socket."},
    };
    for (const auto& c : cases) {
        const auto p = parse(c.args);
        EXPECT_EQ(p.outcome, ParsedCommandLine::Outcome::Error) << c.message;
        EXPECT_EQ(p.message, QString::fromUtf8(c.message) + usage);
    }
}

// The command line first, then the option files; their warnings go to
// standard error before anything else.
TEST(LinkCommandLine, SocketAndProtocolComeFromTheCommandLineThenTheOptionFiles) {
    using db::Protocol;
    QTemporaryDir dir;
    const QString files = dir.filePath(QStringLiteral("my.cnf"));
    writeFile(files, "[client]\nsocket=/run/files.sock\nprotocol=tcp\n[stavrix-export]\nprotocol=pipe\n");
    const QString open = dir.filePath(QStringLiteral("open.cnf"));
    writeFile(open, "[client]\nsocket=/run/open.sock\n");
    ::chmod(QFile::encodeName(open).constData(), 0666);
    const QString unknown = QStringLiteral("warning: Unknown protocol \"pipe\" in config file: %1 at line 5 is "
                                           "ignored; use tcp or socket.")
                                .arg(files);
    // --no-defaults reads no file; a --socket or --protocol on the command line beats the file's
    // value, yet the file's warning is still reported.
    const struct {
        QStringList args;
        QString socket;
        Protocol protocol;
        QStringList warnings;
    } cases[] = {
        {{"--no-defaults"}, "", Protocol::Default, {}},
        {{"--no-defaults", "--socket", "/tmp/a.sock", "--protocol", "SOCKET"}, "/tmp/a.sock", Protocol::Socket, {}},
        {{"--defaults-file", files}, "/run/files.sock", Protocol::Tcp, {unknown}},
        {{"--defaults-file", files, "--socket=/tmp/b.sock", "--protocol", "socket"}, "/tmp/b.sock", Protocol::Socket,
         {unknown}},
        {{"--defaults-file", open},
         "",
         Protocol::Default,
         {QStringLiteral("warning: World-writable config file '%1' is ignored.").arg(open)}},
    };
    for (const auto& c : cases) {
        const auto p = parse(c.args);
        ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::Run) << p.message.toStdString();
        EXPECT_EQ(p.job.request.connection.link.socket, c.socket) << c.args.join(' ').toStdString();
        EXPECT_EQ(p.job.request.connection.link.protocol, c.protocol) << c.args.join(' ').toStdString();
        // Warnings are compared as a whole list, order included.
        EXPECT_EQ(p.job.warnings, c.warnings);
    }
}

TEST(LinkCommandLine, HelpNamesTheLinkOptionsAndTheCompressionRule) {
    const auto help = parse({"--help"});
    ASSERT_EQ(help.outcome, ParsedCommandLine::Outcome::Help);
    for (const char* text : {"--compress <auto|on|off>", "--ssl-mode <MODE>", "verify-identity", "--ssl-ca <FILE>",
                             "--socket <PATH>", "--protocol <tcp|socket>", "--connect-timeout <SECONDS>",
                             "--read-timeout <SECONDS>", "Default: 15.", "Default: 5000."})
        EXPECT_TRUE(help.message.contains(QLatin1String(text))) << text;
    // The shared link text must appear unchanged within the help.
    EXPECT_TRUE(help.message.contains(cli::linkHelpText()));
}

TEST(LinkCommandLine, RequiredThroughAStrippingProxyFailsAndKeepsTheOldFile) {
    REQUIRE_SERVER();
    LinkedTool tool;
    tool.rows(10);
    // The proxy strips TLS, so with required mode the tool must stop before it sends the server a
    // single byte.
    FaultProxy strip(testsupport::serverPort(), FaultProxy::Fault::StripTls);
    tool.run(strip.port(), {"--ssl-mode", "required"});
    EXPECT_EQ(tool.exitCode, 1);
    EXPECT_EQ(tool.errLines.value(0), QByteArray("stavrix-export: The server did not encrypt the connection, and SSL "
                                                 "mode \"required\" requires encryption."));
    // Failing, the tool must leave the old file as it was.
    EXPECT_EQ(readAll(tool.out), QByteArray("old file"));
    EXPECT_EQ(strip.bytesToServer(), 0);

    // The same proxy again, with the mode left at its default.
    tool.run(strip.port(), {});  // preferred: plain text, as before
    EXPECT_EQ(tool.exitCode, 0) << tool.errLines.join('\n').toStdString();
    EXPECT_EQ(readAll(tool.out), tool.expected());
}

TEST(LinkCommandLine, CompressOnReachesTheExportsConnection) {
    REQUIRE_SERVER();
    LinkedTool tool;
    tool.rows(5000);
    // Bytes from the server for each run, compression on at index 0 and off at index 1.
    qint64 bytes[2] = {};
    const char* modes[] = {"on", "off"};
    for (int i = 0; i < 2; ++i) {
        // A fresh proxy on each pass, so its count holds that run's bytes only.
        FaultProxy proxy(testsupport::serverPort());
        tool.run(proxy.port(), {"--compress", modes[i], "--ssl-mode", "disabled"});
        EXPECT_EQ(tool.exitCode, 0) << tool.errLines.join('\n').toStdString();
        EXPECT_EQ(readAll(tool.out), tool.expected()) << modes[i];
        bytes[i] = proxy.bytesFromServer();
    }
    // Compressed must be under a tenth of plain: 40000 against 1000000 bytes passes, since 400000
    // < 1000000.
    EXPECT_LT(bytes[0] * 10, bytes[1]) << "on " << bytes[0] << ", off " << bytes[1];
}

TEST(LinkCommandLine, ConnectTimeoutGivesUpOnAListenerThatNeverAnswers) {
    REQUIRE_SERVER();
    LinkedTool tool;
    // Stalling after 0 bytes means no byte from the server ever comes through, so only
    // --connect-timeout 2 can end the wait.
    FaultProxy silent(testsupport::serverPort(), FaultProxy::Fault::Stall, 0);
    tool.run(silent.port(), {"--connect-timeout", "2"});
    // The time is recorded and printed for reading only; no test checks it.
    RecordProperty("seconds", std::to_string(tool.seconds));
    std::printf("gave up after %.2f s\n", tool.seconds);
    EXPECT_EQ(tool.exitCode, 1);
    EXPECT_EQ(tool.errLines.value(0),
              QByteArray("stavrix-export: Cannot connect to 127.0.0.1 port ") + QByteArray::number(silent.port()) +
                  ": timed out.");
    EXPECT_EQ(readAll(tool.out), QByteArray("old file"));
}

TEST(LinkCommandLine, ReadTimeoutGivesUpOnALinkThatStallsHalfWay) {
    REQUIRE_SERVER();
    LinkedTool tool;
    tool.rows(20000);
    qint64 whole = 0;
    {
        FaultProxy measure(testsupport::serverPort());
        tool.run(measure.port(), {});
        ASSERT_EQ(tool.exitCode, 0) << tool.errLines.join('\n').toStdString();
        // Bytes the whole export takes from the server; half of that, e.g. 1000000 of 2000000, is
        // where the second proxy stalls.
        whole = measure.bytesFromServer();
    }
    // The clean run replaced the output, so the old content is written back to see whether the
    // stalled run keeps it.
    writeFile(tool.out, "old file");
    FaultProxy stall(testsupport::serverPort(), FaultProxy::Fault::Stall, whole / 2);
    tool.run(stall.port(), {"--read-timeout", "2"});
    RecordProperty("seconds", std::to_string(tool.seconds));
    std::printf("stalled after %lld of %lld bytes; gave up after %.2f s\n", static_cast<long long>(whole / 2),
                static_cast<long long>(whole), tool.seconds);
    EXPECT_EQ(tool.exitCode, 1);
    EXPECT_EQ(tool.errLines.value(0), QByteArray("stavrix-export: TLS/SSL error: Connection timed out (110)"))
        << tool.errLines.join('\n').toStdString();
    EXPECT_EQ(readAll(tool.out), QByteArray("old file"));
    // Exactly half came through, so the tool gave up in the middle of the transfer, not while
    // connecting.
    EXPECT_EQ(stall.bytesFromServer(), whole / 2);
}
