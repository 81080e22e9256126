// stavrix-export with a query, several tables, option files, the password
// forms of the server's clients and the progress line, run as a program.
#include "support/ServerStatements.h"
#include "cli/ProgressLine.h"
#include "db/RecordSet.h"
#include "export/ExportFixture.h"
#include "support/ChildProcess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using testsupport::readAll;

// The summary's size of a file, as the tool writes it.
QString cli_size(qint64 bytes) { return cli::sizeText(bytes); }
using testsupport::writeFile;

namespace {

struct ToolRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// The tool against a scratch database, its settings and home (for option
// files) in a folder of its own, the files it writes in another.
struct Tool {
    testsupport::ScratchDatabase db;
    QTemporaryDir home;
    QTemporaryDir dir;
    QString pw = home.filePath(QStringLiteral("pw"));

    Tool() { writeFile(pw, qEnvironmentVariable("STAVRIX_TEST_PASSWORD").toUtf8()); }
    QStringList login() const {
        return {"--server", "127.0.0.1", "--port", QString::number(testsupport::serverPort()), "--user",
                qEnvironmentVariable("STAVRIX_TEST_USER"), "--password-file", pw, "--database", db.name()};
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        env.insert(QStringLiteral("HOME"), home.path());
        return env;
    }
    // The program, or a wrapper that then runs it.
    ToolRun run(const QStringList& args, const QByteArray& input = {}, const QStringList& before = {}) const {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setWorkingDirectory(dir.path());
        QStringList all = before;
        all << QStringLiteral(STAVRIX_EXPORT_BIN) << args;
        p.start(all.takeFirst(), all);
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(60000)) p.kill();
        p.waitForFinished();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }
    QStringList files() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                          QDir::Name);
    }
    QString query(const QString& sql) {
        db::Connection c;
        c.open(db.login());
        QStringList rows;
        for (auto rs = c.Execute(sql); !rs->Eof(); rs->MoveNext()) rows << rs->value(0).toString();
        return rows.join(',');
    }
};

// The tool with standard error on a terminal of its own (its controlling
// one, so -p asks there) and standard output on a pipe; `answer` is typed
// once the terminal shows `prompt`.
struct TerminalRun {
    int status = -1;  // the exit status, or 128 and the signal that ended it
    QByteArray terminal;
    QByteArray out;
    bool echoAfterwards = false;  // the terminal echoes what is typed once the tool has ended
};
// With `interrupt`, the prompt is answered with SIGINT instead.
TerminalRun runOnTerminal(const Tool& t, const QStringList& args, const QByteArray& prompt = {},
                          const QByteArray& answer = {}, bool interrupt = false) {
    int master = -1, slave = -1;
    TerminalRun r;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return r;
    int out[2];
    if (::pipe(out) != 0) return r;
    std::vector<QByteArray> argv{QByteArray(STAVRIX_EXPORT_BIN)};
    for (const QString& a : args) argv.push_back(a.toLocal8Bit());
    std::vector<char*> raw;
    for (QByteArray& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    std::vector<QByteArray> envs;
    const QProcessEnvironment env = t.environment();
    for (const QString& k : env.keys()) envs.push_back((k + '=' + env.value(k)).toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(t.dir.path());
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, STDERR_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        if (::chdir(folder.constData()) != 0) ::_exit(126);
        ::execve(raw[0], raw.data(), envp.data());
        ::_exit(127);
    }
    ::close(slave);
    ::close(out[1]);
    bool answered = answer.isEmpty() && !interrupt;
    for (bool open = true; open;) {
        pollfd fds[2] = {{master, POLLIN, 0}, {out[0], POLLIN, 0}};
        if (::poll(fds, 2, 30000) <= 0) break;
        char buffer[4096];
        if (fds[1].revents) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n > 0) r.out.append(buffer, n);
        }
        if (fds[0].revents) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) open = false;  // EIO: the child has gone
            else r.terminal.append(buffer, n);
        }
        if (!answered && r.terminal.contains(prompt)) {
            if (interrupt)
                ::kill(pid, SIGINT);
            else
                (void)!::write(master, answer.constData(), answer.size());
            answered = true;
        }
    }
    int status = 0;
    // A tool that hangs fails the test, but the test ends.
    if (!testsupport::waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    // What standard output still holds once the terminal has closed.
    char rest[4096];
    for (ssize_t n; (n = ::read(out[0], rest, sizeof rest)) > 0;) r.out.append(rest, n);
    struct termios mode {};
    r.echoAfterwards = ::tcgetattr(master, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
    ::close(master);
    ::close(out[0]);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return r;
}

}  // namespace

// The header holds the result's names as the server gives them, repeats
// too; the format options apply; the statement may come from a file or
// standard input.
TEST(ExportSources, QueryRowsKeepTheServersColumnNames) {
    REQUIRE_SERVER();
    Tool t;
    t.db.exec(QStringLiteral("CREATE TABLE a (id INT, note VARCHAR(20))"));
    t.db.exec(QStringLiteral("INSERT INTO a VALUES (1, 'x, y'), (2, NULL)"));
    const QString sql = QStringLiteral("SELECT a.id, b.id, a.note FROM a JOIN a AS b ON b.id = a.id ORDER BY a.id");
    const QByteArray expected("id,id,note\r\n1,1,\"x, y\"\r\n2,2,NULL\r\n");
    writeFile(t.path(QStringLiteral("q.sql")), sql.toUtf8() + ";\n");
    const struct {
        QStringList args;
        QByteArray input;
    } cases[] = {
        {{"--query", sql}, {}},
        {{"--query-file", t.path(QStringLiteral("q.sql"))}, {}},
        {{"--query-file", "-"}, sql.toUtf8()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun run = t.run(t.login() + c.args + QStringList{"--format", "csv", "--null", "NULL", "--output", "-"}, c.input);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.err, QByteArray());
    }
}

// The statement runs read-only, alone: what would change data fails with
// the server's reason, exit status 1, and changes nothing, the old file
// neither; a statement without rows fails too.
// What the tool says of a statement the server would run without returning rows.
const QByteArray kNotRun =
    "The statement returns no rows: it would change data or settings, so it was not run and nothing was changed.";

TEST(ExportSources, AQueryChangesNothing) {
    REQUIRE_SERVER();
    Tool t;
    t.db.exec(QStringLiteral("CREATE TABLE a (id INT)"));
    t.db.exec(QStringLiteral("INSERT INTO a VALUES (1), (2)"));
    const QString out = t.path(QStringLiteral("out.txt"));
    const struct {
        const char* sql;
        QByteArray line;
    } cases[] = {
        {"UPDATE a SET id = id + 10", kNotRun},
        {"INSERT INTO a SELECT id + 100 FROM a", kNotRun},
        {"DELETE FROM a", kNotRun},
        {"SELECT 1; DELETE FROM a", "You have an error in your SQL syntax; check the manual that corresponds to "
                                    "your MariaDB server version for the right syntax to use near 'DELETE FROM a' at "
                                    "line 1"},
        {"SET @x = 1", kNotRun},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        writeFile(out, "keep");
        const ToolRun run = t.run(t.login() + QStringList{"--query", c.sql, "--output", out});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "stavrix-export: " + c.line + "\n");
        EXPECT_EQ(readAll(out), QByteArray("keep"));
        EXPECT_EQ(t.query(QStringLiteral("SELECT GROUP_CONCAT(id ORDER BY id) FROM a")), QStringLiteral("1,2"));
        EXPECT_EQ(t.files(), QStringList{"out.txt"});
    }

    // --load-data asks only for the result's columns: nothing runs, and a
    // repeated name is no problem.
    ToolRun run = t.run(t.login() + QStringList{"--query", "SELECT id, id FROM a", "--format", "csv", "--null", "NULL",
                                            "--output", out, "--load-data"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "LOAD DATA LOCAL INFILE '" + QFile::encodeName(out) +
                           "' INTO TABLE `your_table` CHARACTER SET utf8mb4\n"
                           "  FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"' ESCAPED BY ''\n"
                           "  LINES TERMINATED BY X'0D0A'\n  IGNORE 1 LINES\n  (`id`, `id`);\n");
    EXPECT_EQ(run.err, QByteArray("stavrix-export: a query names no table: replace `your_table` in the statement with "
                                  "the table to load into.\n"));
    run = t.run(t.login() + QStringList{"--query", "DELETE FROM a", "--output", out, "--load-data"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, QByteArray("stavrix-export: The statement returned no result set, so there are no rows to "
                                  "export.\n"));
    EXPECT_EQ(t.query(QStringLiteral("SELECT COUNT(*) FROM a")), QStringLiteral("2"));
}

// Each table to its own file, named by the template, a name that cannot be
// a file's encoded; tables that keep no snapshot are said so; a signal half
// way leaves every old file.
// What commits by itself, or is no transaction's to roll back, is refused
// before it runs: the server, preparing it, says it returns no rows.
TEST(ExportSources, AStatementThatWouldChangeTheServerIsNeverRun) {
    REQUIRE_SERVER();
    Tool t;
    t.db.exec(QStringLiteral("CREATE TABLE a (id INT)"));
    t.db.exec(QStringLiteral("INSERT INTO a VALUES (1), (2)"));
    t.db.exec(QStringLiteral("CREATE TABLE log (v INT)"));
    t.db.exec(QStringLiteral("CREATE PROCEDURE p() BEGIN INSERT INTO log VALUES (1); COMMIT; SELECT 1 AS one; END"));
    const QString outfile = t.path(QStringLiteral("server-side.txt"));
    const QString out = t.path(QStringLiteral("out.txt"));
    const QString before = t.query(QStringLiteral("SELECT @@GLOBAL.max_connections"));
    for (const QString& sql :
         {QStringLiteral("DROP TABLE a"), QStringLiteral("TRUNCATE a"), QStringLiteral("ALTER TABLE a ADD COLUMN x INT"),
          QStringLiteral("CREATE TABLE b AS SELECT * FROM a"), QStringLiteral("RENAME TABLE a TO a2"),
          QStringLiteral("SET GLOBAL max_connections = 99"), QStringLiteral("FLUSH TABLES"),
          QStringLiteral("SELECT * FROM a INTO OUTFILE '%1'").arg(outfile),
          QStringLiteral("SELECT * FROM a INTO DUMPFILE '%1'").arg(outfile), QStringLiteral("CALL p()"),
          QStringLiteral("LOCK TABLES a WRITE"), QStringLiteral("DO SLEEP(0)")}) {
        SCOPED_TRACE(sql.toStdString());
        writeFile(out, "keep");
        const ToolRun run = t.run(t.login() + QStringList{"--query", sql, "--output", out});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "stavrix-export: " + kNotRun + "\n");
        EXPECT_EQ(readAll(out), QByteArray("keep"));
    }
    EXPECT_EQ(t.query(QStringLiteral("SELECT GROUP_CONCAT(id ORDER BY id) FROM a")), QStringLiteral("1,2"));
    EXPECT_EQ(t.query(QStringLiteral("SELECT GROUP_CONCAT(TABLE_NAME ORDER BY TABLE_NAME) FROM information_schema.TABLES "
                                     "WHERE TABLE_SCHEMA = DATABASE()")),
              QStringLiteral("a,log"));
    EXPECT_EQ(t.query(QStringLiteral("SELECT COUNT(*) FROM log")), QStringLiteral("0"));
    EXPECT_EQ(t.query(QStringLiteral("SELECT @@GLOBAL.max_connections")), before);
    EXPECT_FALSE(QFile::exists(outfile));
    // What only reads runs as before.
    const ToolRun read = t.run(t.login() + QStringList{"--query", "WITH x AS (SELECT id FROM a) SELECT id FROM x",
                                                      "--output", out, "--no-header"});
    EXPECT_EQ(read.status, 0) << read.err.toStdString();
    EXPECT_EQ(readAll(out), QByteArray("1\r\n2\r\n"));
}

// A query file that is not UTF-8 would reach the server as other text: a
// "WHERE name = 'M\xfcller'" would match nothing. It is refused, and where.
TEST(ExportSources, AQueryFileThatIsNotUtf8IsRefusedWithItsOffset) {
    Tool t;
    const QString file = t.path(QStringLiteral("latin1.sql"));
    writeFile(file, "SELECT * FROM people WHERE name = 'M\xfcller'");
    const ToolRun run = t.run(t.login() + QStringList{"--query-file", file, "--output", t.path("o.txt")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "stavrix-export: The query file \"" + QFile::encodeName(file) +
                           "\" is not UTF-8: byte 36 (0xFC) starts no UTF-8 character. Save it as UTF-8.\n");
    EXPECT_FALSE(QFile::exists(t.path("o.txt")));
}

TEST(ExportSources, TablesGoEachToItsFileInTheFolder) {
    REQUIRE_SERVER();
    Tool t;
    t.db.exec(QStringLiteral("CREATE TABLE `a/b` (id INT)"));
    t.db.exec(QStringLiteral("INSERT INTO `a/b` VALUES (1)"));
    t.db.exec(QStringLiteral("CREATE TABLE `.x` (id INT) ENGINE=Aria"));
    t.db.exec(QStringLiteral("CREATE TABLE `A` (id INT)"));
    t.db.exec(QStringLiteral("CREATE TABLE `a` (id INT)"));
    t.db.exec(QStringLiteral("CREATE VIEW v AS SELECT 7 AS seven"));

    ToolRun run = t.run(t.login() + QStringList{"--all-tables", "--output-dir", "new/folder", "--name", "{database}.{table}"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QByteArray("stavrix-export: warning: Table .x (Aria) keeps no snapshot: rows changed in it "
                                  "during the export may or may not be in its file.\n"));
    const QString d = t.db.name();
    QStringList files = QDir(t.path(QStringLiteral("new/folder"))).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    const QString hashA = QString::fromLatin1(QCryptographicHash::hash("A", QCryptographicHash::Sha1).toHex().left(8));
    const QString hashLower = QString::fromLatin1(QCryptographicHash::hash("a", QCryptographicHash::Sha1).toHex().left(8));
    EXPECT_EQ(files, (QStringList{d + ".%2Ex", d + ".A~" + hashA, d + ".a%2Fb", d + ".a~" + hashLower}));
    EXPECT_EQ(readAll(t.path("new/folder/" + d + ".a%2Fb")), QByteArray("id\r\n1\r\n"));

    run = t.run(t.login() + QStringList{"--all-tables", "--include-views", "--name", "{table}.csv", "--lf"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(readAll(t.path(QStringLiteral("v.csv"))), QByteArray("seven\n7\n"));
    run = t.run(t.login() + QStringList{"--table", "v", "--table", "a/b", "--output-dir", ".", "--progress"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // A line of its own for the table shown, whichever the progress caught.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^stavrix-export: table (1 of 2: v|2 of 2: a/b): [0-9]+ rows?, .*\n"))
                    .match(QString::fromLocal8Bit(run.err))
                    .hasMatch())
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains('\r')) << run.err.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\nstavrix-export: Wrote 2 rows \\(17 bytes\\) to 2 files in \\. in [0-9]+\\.[0-9] s\n$"))
                    .match(QString::fromLocal8Bit(run.err))
                    .hasMatch())
        << run.err.toStdString();
    EXPECT_EQ(readAll(t.path(QStringLiteral("v.txt"))), QByteArray("seven\r\n7\r\n"));
    // A workbook's bytes, which its library writes at the end, are counted
    // too, and its end shows as its own stage.
    run = t.run(t.login() + QStringList{"--table", "v", "--output", "v.xlsx", "--progress"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QString book = cli_size(QFileInfo(t.path(QStringLiteral("v.xlsx"))).size());
    EXPECT_TRUE(run.err.contains(("\nstavrix-export: Wrote 1 row (" + book + ") to v.xlsx in ").toLocal8Bit())) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("(0 bytes)")) << run.err.toStdString();
    QFile::remove(t.path(QStringLiteral("v.xlsx")));

    // SIGINT while the second of two tables streams.
    t.db.exec(QStringLiteral("CREATE VIEW slow AS SELECT seq, SLEEP(0.001) AS s FROM seq_1_to_100000"));
    writeFile(t.path(QStringLiteral("v.txt")), "keep v");
    writeFile(t.path(QStringLiteral("slow.txt")), "keep slow");
    QProcess p;
    p.setProcessEnvironment(t.environment());
    p.setWorkingDirectory(t.dir.path());
    p.start(QStringLiteral(STAVRIX_EXPORT_BIN), t.login() + QStringList{"--table", "v", "--table", "slow"});
    ASSERT_NE(testsupport::waitForStatement(t.db.name(), QStringLiteral("`slow`"), QStringLiteral("User sleep")), 0);
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 130);
    EXPECT_EQ(readAll(t.path(QStringLiteral("v.txt"))), QByteArray("keep v"));
    EXPECT_EQ(readAll(t.path(QStringLiteral("slow.txt"))), QByteArray("keep slow"));
    EXPECT_EQ(testsupport::strayFiles(t.dir.path(), {"v.txt", "slow.txt", "a%2Fb.txt", "%2Ex.csv", "A~" + hashA + ".csv",
                                                     "a%2Fb.csv", "a~" + hashLower + ".csv", "v.csv"}),
              QStringList());
}

// More tables than the soft limit of open files allows.
TEST(ExportSources, ManyTablesExceedTheSoftLimitOfOpenFiles) {
    REQUIRE_SERVER();
    Tool t;
    for (int i = 0; i < 200; ++i) t.db.exec(QStringLiteral("CREATE VIEW v%1 AS SELECT %1 AS n").arg(i));
    const ToolRun run = t.run(t.login() + QStringList{"--all-tables", "--include-views", "--output-dir", "many"}, {},
                          {"/bin/sh", "-c", "ulimit -Sn 64 && exec \"$0\" \"$@\""});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(QDir(t.path(QStringLiteral("many"))).entryList(QDir::Files).size(), 200);
    EXPECT_EQ(readAll(t.path(QStringLiteral("many/v199.txt"))), QByteArray("n\r\n199\r\n"));
    // A finished file keeps a name, not a descriptor: even a hard limit far
    // below the number of tables is enough.
    const ToolRun low = t.run(t.login() + QStringList{"--all-tables", "--include-views", "--output-dir", "low"}, {},
                              {"/bin/sh", "-c", "ulimit -n 32 && exec \"$0\" \"$@\""});
    EXPECT_EQ(low.status, 0) << low.err.toStdString();
    EXPECT_EQ(QDir(t.path(QStringLiteral("low"))).entryList(QDir::Files).size(), 200);
    EXPECT_EQ(QDir(t.path(QStringLiteral("low"))).entryList(QDir::Hidden | QDir::Files).size(), 200);
    EXPECT_EQ(readAll(t.path(QStringLiteral("low/v7.txt"))), QByteArray("n\r\n7\r\n"));
}

// Each a line naming the problem, exit status 2, nothing written.
TEST(ExportSources, BadInputIsRefusedInOneLine) {
    REQUIRE_SERVER();
    Tool t;
    t.db.exec(QStringLiteral("CREATE TABLE a (id INT)"));
    testsupport::ScratchDatabase empty;
    writeFile(t.path(QStringLiteral("file")), "");
    const struct {
        QStringList args;
        QString line;
    } cases[] = {
        {{"--table", "a", "--name", "{tabel}.txt"},
         "Invalid --name \"{tabel}.txt\": unknown placeholder \"{tabel}\"; use {table}, {database}, {part} and {shard}."},
        {{"--table", "a", "--output-dir", "file"}, "The output folder \"file\" is a file, not a folder."},
        {{"--table", "a", "--output-dir", "file/sub"}, "The output folder \"file/sub\" cannot be created."},
        {{"--query-file", "missing.sql"}, "Cannot read the query file \"missing.sql\": No such file or directory"},
        {{"--table", "a", "--table", "a"}, "The table \"a\" is given twice."},
        {{"--all-tables", "--database", empty.name()}, "The database \"" + empty.name() + "\" has no tables."},
        {{"--table", "a", "-p"},
         "-p asks for the password on the terminal, and there is no terminal to ask on (No such device or address); "
         "use --password-file FILE or an option file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QStringList args = t.login() + c.args;
        if (c.args.contains(QStringLiteral("-p"))) args.remove(args.indexOf(QStringLiteral("--password-file")), 2);
        // Without a controlling terminal, as from cron.
        const ToolRun run = t.run(args, {}, {"/usr/bin/setsid", "-w"});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "stavrix-export: " + c.line.toLocal8Bit() + "\n");
        EXPECT_EQ(t.files(), QStringList{"file"});
    }
}

// Login from the option files the server's clients read, below the command
// line and above the stored settings; their password is never printed.
TEST(ExportSources, OptionFilesGiveTheLogin) {
    REQUIRE_SERVER();
    Tool t;
    t.db.exec(QStringLiteral("CREATE TABLE a (id INT)"));
    t.db.exec(QStringLiteral("INSERT INTO a VALUES (5)"));
    const QByteArray password = qEnvironmentVariable("STAVRIX_TEST_PASSWORD").toUtf8();
    writeFile(t.home.filePath(QStringLiteral(".my.cnf")),
              "[client]\nhost=127.0.0.1\nport=" + QByteArray::number(testsupport::serverPort()) + "\nuser=" +
                  qEnvironmentVariable("STAVRIX_TEST_USER").toUtf8() + "\npassword=not-this-one\n"
                  "[mysqldump]\ndatabase=elsewhere\n[stavrix-export]\npassword=" + password + "\ndatabase=" +
                  t.db.name().toUtf8() + "\n");
    const QString wrong = t.home.filePath(QStringLiteral("wrong.cnf"));
    writeFile(wrong, "[client]\npassword=wrong-secret-3141\n");
    // The wizard's stored login, below the files.
    QDir(t.home.path()).mkpath(QStringLiteral("Tolvane"));
    writeFile(t.home.filePath(QStringLiteral("Tolvane/Stavrix.ini")), "[Stavrix]\nMyServer=stored.invalid\nMyUser=nobody\n");

    ToolRun run = t.run({"--table", "a", "--output", "-"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QByteArray("id\r\n5\r\n"));

    for (const QStringList& args : {QStringList{"--defaults-extra-file", wrong}, QStringList{"--defaults-file", wrong}}) {
        run = t.run(args + QStringList{"--table", "a", "--output", "-", "--server", "127.0.0.1", "--port",
                                       QString::number(testsupport::serverPort()), "--user",
                                       qEnvironmentVariable("STAVRIX_TEST_USER")});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains("Access denied")) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("wrong-secret-3141"));
    }
    // The command line over the files.
    run = t.run({"--defaults-file", wrong, "--table", "a", "--output", "-", "--server", "127.0.0.1", "-P",
                 QString::number(testsupport::serverPort()), "-u", qEnvironmentVariable("STAVRIX_TEST_USER"),
                 "--password=" + QString::fromUtf8(password), "-D", t.db.name()});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QByteArray("stavrix-export: warning: a password on the command line can be seen by other "
                                  "users of this machine; -p asks for it instead.\n"));
    // Without files, the stored settings.
    run = t.run({"--no-defaults", "--table", "a", "--output", "-", "--connect-timeout", "2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.startsWith("stavrix-export: Cannot connect to stored.invalid port 3306: ")) << run.err.toStdString();
}

// -p asks on the terminal; the progress line is rewritten in place there,
// ends with what was written, and nothing of it reaches standard output.
TEST(ExportSources, TerminalAsksThePasswordAndShowsProgress) {
    REQUIRE_SERVER();
    Tool t;
    t.db.exec(QStringLiteral("CREATE TABLE big AS SELECT seq AS id, REPEAT('x', 20) AS pad FROM seq_1_to_20000"));
    t.db.exec(QStringLiteral("ANALYZE TABLE big"));
    t.db.exec(QStringLiteral("CREATE VIEW slow AS SELECT id, pad, SLEEP(0.00005) AS s FROM big"));
    QStringList login = t.login();
    login.remove(login.indexOf(QStringLiteral("--password-file")), 2);
    const QByteArray password = qEnvironmentVariable("STAVRIX_TEST_PASSWORD").toUtf8();

    TerminalRun r = runOnTerminal(t, login + QStringList{"-p", "--table", "slow", "--output", "slow.txt"},
                                  "Enter password: ", password + "\n");
    EXPECT_EQ(r.status, 0) << r.terminal.toStdString();
    EXPECT_EQ(r.out, QByteArray());
    EXPECT_FALSE(r.terminal.contains(password));  // not echoed
    ASSERT_TRUE(r.terminal.startsWith("Enter password: \r\n")) << r.terminal.toStdString();
    const QString shown = QString::fromLocal8Bit(r.terminal.mid(18));
    EXPECT_GE(shown.count(QRegularExpression(QStringLiteral("\r[0-9,]+ rows, [0-9,]+ rows/s, [0-9.]+ MB/s, 0:0[0-9] elapsed"))), 2)
        << shown.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\r\nstavrix-export: Wrote 20,000 rows \\(5[0-9]{2}\\.[0-9] kB\\) to slow.txt in [0-9]+\\.[0-9] s\r\n$"))
                    .match(shown)
                    .hasMatch())
        << shown.toStdString();
    EXPECT_EQ(readAll(t.path(QStringLiteral("slow.txt"))).count('\n'), 20001);
    EXPECT_TRUE(r.echoAfterwards);

    // Ctrl+C at the prompt ends the tool and gives the terminal its echo back.
    r = runOnTerminal(t, login + QStringList{"-p", "--table", "slow", "--output", "other.txt"}, "Enter password: ", {},
                      true);
    EXPECT_EQ(r.status, 128 + SIGINT);
    EXPECT_TRUE(r.echoAfterwards);
    EXPECT_FALSE(QFile::exists(t.path(QStringLiteral("other.txt"))));

    // Against a table the server's estimate gives the share and time left.
    r = runOnTerminal(t, t.login() + QStringList{"--table", "big", "--where", "SLEEP(0.00005) = 0", "--output", "-"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.count('\n'), 20001);
    EXPECT_TRUE(QString::fromLocal8Bit(r.terminal)
                    .contains(QRegularExpression(QStringLiteral("\r[0-9,]+ rows, [0-9]+%, [0-9,]+ rows/s, [0-9.]+ "
                                                                "MB/s, 0:0[0-9] elapsed, [0-9:]+ left"))))
        << r.terminal.toStdString();
    EXPECT_TRUE(r.terminal.contains(" to standard output in ")) << r.terminal.toStdString();
    // Never with --quiet.
    r = runOnTerminal(t, t.login() + QStringList{"--table", "big", "--output", "big.txt", "--quiet", "--progress"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.terminal, QByteArray());
}
