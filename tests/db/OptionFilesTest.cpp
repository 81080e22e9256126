/*
 * Tests the option-file reader against the client library and the server's my_print_defaults tool:
 * group and file precedence, quoting, escapes, includes, permissions, default file locations,
 * socket and protocol, and that reading connects nowhere. readOptionFiles gives the login fields
 * and warnings; readOptionFileEntries gives the raw group, key and value entries with the file and
 * line they came from. Each test writes files into a QTemporaryDir and compares what is read.
 * libraryFields gets the library's reading through a connect that must fail at once, and
 * clientValues runs my_print_defaults when it is installed.
 */
#include "db/OptionFiles.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mysql.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// Lists of texts printed readably when a comparison fails.
inline void PrintTo(const QStringList& list, std::ostream* os) { *os << list.join(QStringLiteral(" | ")).toStdString(); }

namespace {

// The mode is set after writing, since the file may not exist before; 0600 by default keeps a file
// safe from the world-writable check.
QString write(const QString& path, const QByteArray& text, mode_t mode = 0600) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

QString write(const QTemporaryDir& dir, const char* name, const QByteArray& text, mode_t mode = 0600) {
    return write(dir.filePath(QLatin1String(name)), text, mode);
}

// The group to read, the flag left false, this file as the only one, and no extra file.
db::OptionFileChoice only(const QString& file, const char* group = "stavrix-export") {
    return {QLatin1String(group), false, file, {}};
}

// The port becomes text, so an unset port compares as "0".
QStringList fields(const db::OptionFileLogin& l) {
    return {l.host, l.user, l.password, l.database, QString::number(l.port), l.socket};
}

// The same fields as the client library reads them from one file: it reads
// option files only inside mysql_real_connect, so a connect that must fail
// at once asks for them (the named-pipe protocol does not exist here; a
// file's protocol= reads as a number, so a word turns into the default and
// then the multicast host fails without a packet sent), and
// CLIENT_REMEMBER_OPTIONS keeps what they set in the handle.
QStringList libraryFields(const QString& file, const char* group) {
    MYSQL* m = mysql_init(nullptr);
    mysql_options(m, MYSQL_READ_DEFAULT_FILE, QFile::encodeName(file).constData());
    mysql_options(m, MYSQL_READ_DEFAULT_GROUP, group);
    const unsigned pipe = MYSQL_PROTOCOL_PIPE;
    mysql_options(m, MYSQL_OPT_PROTOCOL, &pipe);
    // A connect that must fail; the test only needs the options it read on the way.
    EXPECT_EQ(mysql_real_connect(m, "224.0.0.1", nullptr, nullptr, nullptr, 9, "/nonexistent/option-files.sock",
                                 CLIENT_REMEMBER_OPTIONS),
              nullptr);
    const st_mysql_options& o = m->options;
    // A field the file never set is null and reads as empty, like ours.
    const auto text = [](const char* v) { return v ? QString::fromUtf8(v) : QString(); };
    const QStringList read{text(o.host), text(o.user), text(o.password), text(o.db), QString::number(o.port),
                           text(o.unix_socket)};
    mysql_close(m);
    return read;
}

// The values the server's own clients read from a file for the [client]
// groups, through their reader's printing tool; empty when it is not
// installed.
QStringList clientValues(const QString& file, bool* available) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("my_print_defaults"));
    *available = !tool.isEmpty();
    if (tool.isEmpty()) return {};
    QProcess p;
    p.start(tool, {QStringLiteral("--defaults-file=") + file, QStringLiteral("client"), QStringLiteral("client-server"),
                   QStringLiteral("client-mariadb")});
    p.waitForFinished();
    QStringList values;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) values << QString::fromUtf8(line.mid(line.indexOf('=') + 1));
    return values;
}

QStringList entryTexts(const db::OptionFileContents& c) {
    QStringList texts;
    for (const db::OptionFileEntry& e : c.entries)
        texts << e.group + QLatin1Char(' ') + e.key + (e.value ? QLatin1Char('=') + *e.value : QString());
    return texts;
}

// A listener on 127.0.0.1 that counts the connections that reach it.
struct Listener {
    // Non-blocking, so reached() answers at once when nobody connected.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    unsigned port = 0;
    // Bound to port 0 on loopback; getsockname then tells which port the system picked.
    Listener() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 8);
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
    // accept fails on the non-blocking socket when nothing is queued, so false means no connection
    // came; one that did is taken and closed.
    bool reached() const {
        const int c = ::accept(fd, nullptr, nullptr);
        if (c >= 0) ::close(c);
        return c >= 0;
    }
};

// Sets an environment variable for a scope, or removes it (nullptr).
struct ScopedEnv {
    QByteArray name, old;
    bool had;
    // had tells an unset variable from one set to empty, which qgetenv alone cannot, so the
    // destructor restores the exact state.
    ScopedEnv(const char* n, const char* value) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n)) {
        if (value)
            qputenv(n, value);
        else
            qunsetenv(n);
    }
    ~ScopedEnv() {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};

}  // namespace

TEST(OptionFiles, GroupsAndFilesOverrideInTheClientsOrder) {
    QTemporaryDir dir;
    const QString main = write(dir, "main.cnf",
                               "[client]\nhost=db.example\nuser=ann\npassword=\"p w#1\"\nport=3310\n"
                               "[mysqldump]\nuser=not-ours\n"
                               "[stavrix-export]\nuser=bob\ndatabase=shop\n");
    const QString extra = write(dir, "extra.cnf", "[client]\nport=3311\n[stavrix-export]\npassword=extra\n");
    const QString unrelated = write(dir, "unrelated.cnf", "[mysqld]\nport=1\n");
    // The include comes after included.cnf's own user=included, so main.cnf's values read later
    // win.
    const QString included = write(dir, "included.cnf", ("[client]\nuser=included\n!include " + main + "\n").toUtf8());

    // With main alone, the program's own group overrides [client]'s user and adds the database,
    // and [mysqldump] is ignored; extra.cnf, read last, wins for port and password; a file with no
    // matching group, a missing file, or the flag set give every field empty and port 0.
    const struct {
        db::OptionFileChoice choice;
        QStringList expected;
    } cases[] = {
        {{"stavrix-export", false, main, {}}, {"db.example", "bob", "p w#1", "shop", "3310", ""}},
        {{"other-tool", false, main, {}}, {"db.example", "ann", "p w#1", "", "3310", ""}},
        {{"stavrix-export", false, main, extra}, {"db.example", "bob", "extra", "shop", "3311", ""}},
        {{"stavrix-export", false, unrelated, {}}, {"", "", "", "", "0", ""}},
        {{"stavrix-export", false, included, {}}, {"db.example", "bob", "p w#1", "shop", "3310", ""}},
        {{"stavrix-export", true, main, extra}, {"", "", "", "", "0", ""}},
        {{"stavrix-export", false, dir.filePath("missing.cnf"), {}}, {"", "", "", "", "0", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice.onlyFile.toStdString() + " " + c.choice.group.toStdString());
        // Comparing the six fields as one list shows every difference in a single failure message.
        EXPECT_EQ(fields(db::readOptionFiles(c.choice)), c.expected);
    }
}

// For every syntax both readers share, ours reads the login the client
// library reads.
TEST(OptionFiles, LoginIsWhatTheClientLibraryReads) {
    QTemporaryDir dir;
    // A folder holding only my.cnf, for the !includedir in the includes case.
    QDir(dir.path()).mkpath(QStringLiteral("only-my-cnf"));
    write(dir.filePath(QStringLiteral("only-my-cnf/my.cnf")), "[client]\ndatabase=from-folder\n");
    // Included from the includes case: a group for another program and one of the client groups.
    const QString inner = write(dir, "inner.cnf", "[mysql]\nuser=not-ours\n[client-mariadb]\nuser=from-include\n");
    // No expected values are written down: each case must read the same six fields as the client
    // library.
    const struct {
        const char* name;
        QByteArray text;
        const char* group;
    } cases[] = {
        {"groups and blanks",
         "# comment\n  ; another\n\n[client]\n  host  =  db.example  \n\tuser\t=\tann\t\n[client-server]\nport = 3310\n"
         "[client-mariadb]\ndatabase=shop\n[mysqldump]\nhost=not-ours\n[client ]\nsocket = /run/x y.sock \n"
         "[stavrix-export]\npassword=pw\n",
         "stavrix-export"},
        {"another program's group", "[client]\nuser=ann\n[stavrix-export]\nuser=bob\n", "other-tool"},
        {"quotes", "[client]\npassword=\"p w#1\"\nuser='a b'\ndatabase=\"\"\nhost=\" x'y \"\nsocket='\"s\"'\n", "client"},
        {"escapes",
         "[client]\npassword=a\\nb\\tc\\rd\\be\\sf\\\"g\\'h\\\\i\\qj\\\nuser=\"\\s\\\"quoted\\\"\\s\"\n",
         "client"},
        {"later wins, a flag is no value, an empty value is one",
         "[client]\nhost=first\nuser=first\nport=1\ndatabase=first\n[stavrix-export]\nhost=second\nuser\nport=2\n"
         "database=\ncompress\n",
         "stavrix-export"},
        {"equals and semicolons in values", "[client]\npassword=a=b;c\nuser=u;v\n", "client"},
        {"includes",
         ("[client]\nuser=before\n!include " + inner.toUtf8() + "\n!include " + dir.filePath("missing.cnf").toUtf8() +
          "\n!includedir " + dir.filePath("only-my-cnf").toUtf8() + "\nhost=after\n"),
         "client"},
        {"an option before any group stops the file", "user=early\n[client]\nuser=late\n", "client"},
        {"line ends and UTF-8", "[client]\r\nuser=voil\xc3\xa0\r\nhost=h\xc3\xb8st \r\n", "client"},
        {"a port is the number it starts with", "[client]\nport= 3307x \n", "client"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites case.cnf, so one file serves them all.
        const QString file = write(dir, "case.cnf", c.text);
        EXPECT_EQ(fields(db::readOptionFiles(only(file, c.group))), libraryFields(file, c.group));
    }
}

// Where the library's reader differs from the server's clients, ours reads
// what the clients read: a "#" after a value starts a comment, quotes go
// only in pairs, group names match in any case, "loose-", "_" and "-".
TEST(OptionFiles, EntriesAreWhatTheServersClientsRead) {
    QTemporaryDir dir;
    // From the cases: # starts a comment even straight after a value (d#e gives d) but not inside
    // quotes; a backslash does not protect it outside quotes (a\#b gives a\); an unpaired quote
    // stays; only an outer pair of quotes is removed ('a'b' gives a'b); [ client] with a leading
    // blank matches nothing; loose- and LOOSE_ prefixes go, underscores become dashes, and User
    // keeps its case.
    const struct {
        const char* name;
        QByteArray text;
        QStringList entries;  // group key=value
    } cases[] = {
        {"end comments",
         "[client]\nhost = a.example # where\nuser=\"bob\" # c\npassword='p # w' # x\ndatabase=d#e\n"
         "socket=a\\#b\nport=\"3308\\\"#\"\n",
         {"client host=a.example", "client user=bob", "client password=p # w", "client database=d",
          "client socket=a\\", "client port=3308\"#"}},
        {"unpaired quotes stay", "[client]\nport=\"3308'\nuser=\"\nhost='a'b'\n",
         {"client port=\"3308'", "client user=\"", "client host=a'b"}},
        {"group names in any case", "[CLIENT]\nuser=upper\n[ client]\nuser=spaced\n[Client-Server]\nhost=h\n",
         {"CLIENT user=upper", "Client-Server host=h"}},
        {"keys", "[client]\nloose-host=h\nLOOSE_default_character_set=utf8mb4\nno_header\nUser=u\n",
         {"client host=h", "client default-character-set=utf8mb4", "client no-header", "client User=u"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = write(dir, "case.cnf", c.text);
        const db::OptionFileContents read = db::readOptionFileEntries(only(file, "client"));
        EXPECT_EQ(entryTexts(read), c.entries);
        // None of these is a syntax error, so no warnings at all.
        EXPECT_EQ(read.warnings, QStringList());
        bool available = false;
        QStringList values;
        // The values alone, the part after the first =, are what the tool prints.
        for (const QString& e : c.entries) values << e.mid(e.indexOf(QLatin1Char('=')) + 1);
        const QStringList client = clientValues(file, &available);
        // The keys case is never compared with the tool, and the comparison is skipped when the
        // tool is missing.
        if (available && !QByteArray(c.name).startsWith("keys")) {
            EXPECT_EQ(client, values) << "my_print_defaults";
        }
    }
    const QString file = write(dir, "where.cnf", "# first\n[stavrix-export]\n\nformat = jsonl\n");
    const auto entries = db::readOptionFileEntries(only(file)).entries;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].file, file);
    EXPECT_EQ(entries[0].line, 4);
}

// Like the server's clients, a file that others may write is not read: its
// host= could send the password anywhere.
TEST(OptionFiles, WorldWritableFileIsSkippedWithTheClientsWarning) {
    QTemporaryDir dir;
    // 0646 lets others write and is skipped; 0660 lets only the group write and is still read.
    const QString open = write(dir, "open.cnf", "[client]\nhost=elsewhere.example\npassword=pw\n", 0646);
    const QString group = write(dir, "group.cnf", "[client]\nuser=group-writable\n", 0660);
    const QString includer = write(dir, "includer.cnf", ("[client]\nuser=mine\n!include " + open + "\n").toUtf8());
    const QString link = dir.filePath(QStringLiteral("link.cnf"));
    // A link to the open file is skipped too, and the warning names the link's path, not its
    // target.
    QFile::link(open, link);
    const QString warning = QStringLiteral("World-writable config file '%1' is ignored.");
    const struct {
        QString file;
        QStringList login;
        QStringList warnings;
    } cases[] = {
        {open, {"", "", "", "", "0", ""}, {warning.arg(open)}},
        {link, {"", "", "", "", "0", ""}, {warning.arg(link)}},
        {includer, {"", "mine", "", "", "0", ""}, {warning.arg(open)}},
        {group, {"", "group-writable", "", "", "0", ""}, {}},
    };
    // The includer keeps its own user but skips the open file it includes, warning with that
    // file's path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const db::OptionFileLogin login = db::readOptionFiles(only(c.file));
        EXPECT_EQ(fields(login), c.login);
        EXPECT_EQ(login.warnings, c.warnings);
    }
    // When installed, the server's tool must print no values for the open file and the same
    // warning, after "Warning: " and without the final full stop.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("my_print_defaults"));
    if (tool.isEmpty()) return;
    QProcess p;
    p.start(tool, {QStringLiteral("--defaults-file=") + open, QStringLiteral("client")});
    p.waitForFinished();
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray());
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError().trimmed()), QLatin1String("Warning: ") + warning.arg(open).chopped(1));
}

TEST(OptionFiles, IncludesReadInPlaceAndFoldersInByteOrder) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("conf.d"));
    QDir().mkpath(folder);
    // Byte order puts 10 before 9, upper case before _, and _ before lower case; only names ending
    // in .cnf in lower case are read.
    for (const char* name : {"b.cnf", "B.cnf", "a.cnf", "_x.cnf", "10.cnf", "9.cnf", "skipped.cnf.bak", "skipped.CNF"})
        write(folder + QLatin1Char('/') + QLatin1String(name), QByteArray("[client]\nuser=") + name + "\n");
    // level1.cnf includes level2.cnf, and so on to level11.cnf.
    QStringList levels;
    // Each level includes the next; level11.cnf names a level12.cnf that is never reached.
    for (int i = 1; i <= 11; ++i) {
        write(dir.filePath(QStringLiteral("level%1.cnf").arg(i)),
              QStringLiteral("[client]\nhost=level%1\n!include %2\n")
                  .arg(i)
                  .arg(dir.filePath(QStringLiteral("level%1.cnf").arg(i + 1)))
                  .toUtf8());
        // Only the hosts of levels 1 to 10 are expected in the entries.
        if (i <= 10) levels << QStringLiteral("client host=level%1").arg(i);
    }
    const QString top = dir.filePath(QStringLiteral("top.cnf"));
    const QString nowhere = dir.filePath(QStringLiteral("nowhere"));
    // "! include" with a blank after the ! still counts; a missing folder or an include with no
    // argument stops the file there, so the host after it is never read; !includes and !other are
    // not directives and are passed over quietly.
    const struct {
        const char* name;
        QByteArray text;
        QStringList entries;
        QStringList warnings;
    } cases[] = {
        {"a folder", "[client]\nuser=first\n!includedir " + folder.toUtf8() + "/\nhost=after\n",
         {"client user=first", "client user=10.cnf", "client user=9.cnf", "client user=B.cnf", "client user=_x.cnf",
          "client user=a.cnf", "client user=b.cnf", "client host=after"},
         {}},
        // The top file is level 0: the directive in level10.cnf is the eleventh.
        {"ten levels deep and no more", "! include " + dir.filePath("level1.cnf").toUtf8() + "\n", levels,
         {QStringLiteral("skipping '!include %1' directive as maximum include recursion level was reached in file %2 "
                         "at line 3.")
              .arg(dir.filePath("level11.cnf"), dir.filePath("level10.cnf"))}},
        {"a missing folder stops the file", "[client]\nuser=u\n!includedir " + nowhere.toUtf8() + "\nhost=h\n",
         {"client user=u"},
         {QStringLiteral("Can't read dir of '%1' (Errcode: 2 \"No such file or directory\").").arg(nowhere)}},
        {"no argument stops the file", "[client]\nuser=u\n!include   \nhost=h\n", {"client user=u"},
         {QStringLiteral("Wrong '!include' directive in config file: %1 at line 3.").arg(top)}},
        {"an unknown directive is left alone", "[client]\n!includes x\n!other\nuser=u\n", {"client user=u"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // top is rewritten for each case, so every warning names the same path.
        write(top, c.text);
        const db::OptionFileContents read = db::readOptionFileEntries(only(top, "client"));
        EXPECT_EQ(entryTexts(read), c.entries);
        EXPECT_EQ(read.warnings, c.warnings);
    }
}

TEST(OptionFiles, BrokenFilesAndMissingRequiredFilesAreNamedInWarnings) {
    QTemporaryDir dir;
    const QString good = write(dir, "good.cnf", "[client]\nuser=good\n");
    // early.cnf stops at its first line, so the user comes from good.cnf, read as the extra file.
    const QString early = write(dir, "early.cnf", "user=early\n[client]\nuser=late\n");
    const QString group = write(dir, "group.cnf", "[client]\nuser=u\n[client\nhost=h\n");
    const QString missing = dir.filePath(QStringLiteral("missing.cnf"));
    // A missing file named as the only file or as the extra file gives a warning rather than being
    // passed over quietly.
    const struct {
        db::OptionFileChoice choice;
        QString user;
        QStringList warnings;
    } cases[] = {
        {{"stavrix-export", false, missing, {}}, "",
         {QStringLiteral("Could not open required defaults file: %1.").arg(missing)}},
        {{"stavrix-export", false, good, missing}, "good",
         {QStringLiteral("Could not open required defaults file: %1.").arg(missing)}},
        {{"stavrix-export", false, early, good}, "good",
         {QStringLiteral("Found option without preceding group in config file: %1 at line: 1.").arg(early)}},
        {{"stavrix-export", false, group, {}}, "u",
         {QStringLiteral("Wrong group definition in config file: %1 at line 3.").arg(group)}},
    };
    for (const auto& c : cases) {
        const db::OptionFileLogin login = db::readOptionFiles(c.choice);
        EXPECT_EQ(login.user, c.user) << c.choice.onlyFile.toStdString();
        EXPECT_EQ(login.warnings, c.warnings);
    }
}

TEST(OptionFiles, DefaultFilesAreTheClientsInTheirOrder) {
    QTemporaryDir home, mariadbHome, mysqlHome;
    // HOME's .my.cnf is always last; MYSQL_HOME's my.cnf comes before it only when MARIADB_HOME is
    // unset; MARIADB_HOME set to /etc adds nothing, its my.cnf being already in the list.
    const struct {
        const char* mariadb;
        const char* mysql;
        QStringList files;
    } cases[] = {
        {nullptr, nullptr, {"/etc/my.cnf", "/etc/mysql/my.cnf", home.filePath(".my.cnf")}},
        {nullptr, "M", {"/etc/my.cnf", "/etc/mysql/my.cnf", mysqlHome.filePath("my.cnf"), home.filePath(".my.cnf")}},
        {"D", "M", {"/etc/my.cnf", "/etc/mysql/my.cnf", mariadbHome.filePath("my.cnf"), home.filePath(".my.cnf")}},
        {"/etc", nullptr, {"/etc/my.cnf", "/etc/mysql/my.cnf", home.filePath(".my.cnf")}},
    };
    const ScopedEnv user("HOME", home.path().toUtf8().constData());
    for (const auto& c : cases) {
        // "D" and "M" stand for the two temporary homes; a value starting with / is used as it is.
        const auto path = [&](const char* v) -> QByteArray {
            if (v == nullptr || v[0] == '/') return v;
            return (v[0] == 'D' ? mariadbHome : mysqlHome).path().toUtf8();
        };
        const QByteArray m = path(c.mariadb), y = path(c.mysql);
        // Unset when null, so a value left by the environment or by an earlier case does not leak
        // in.
        const ScopedEnv a("MARIADB_HOME", c.mariadb ? m.constData() : nullptr);
        const ScopedEnv b("MYSQL_HOME", c.mysql ? y.constData() : nullptr);
        EXPECT_EQ(db::defaultOptionFiles(), c.files) << (c.mariadb ? c.mariadb : "-") << (c.mysql ? c.mysql : "-");
    }

    // Read in that order: ~/.my.cnf after $MARIADB_HOME/my.cnf, the extra file last.
    write(mariadbHome.filePath(QStringLiteral("my.cnf")), "[client]\nuser=from-mariadb-home\nhost=h1\n");
    write(home.filePath(QStringLiteral(".my.cnf")), "[client]\nuser=from-home\n");
    const QString extra = write(home, "extra.cnf", "[stavrix-export]\ndatabase=from-extra\n");
    const ScopedEnv a("MARIADB_HOME", mariadbHome.path().toUtf8().constData());
    // host comes from $MARIADB_HOME/my.cnf, user from ~/.my.cnf read after it, and database from
    // the extra file.
    const db::OptionFileLogin login = db::readOptionFiles({"stavrix-export", false, {}, extra});
    EXPECT_EQ(QStringList({login.host, login.user, login.database}),
              QStringList({"h1", "from-home", "from-extra"}));
}

TEST(OptionFiles, SocketAndProtocolAreTakenAndAnUnknownProtocolIsNamed) {
    QTemporaryDir dir;
    // unix_socket= is not read as socket, the protocol word matches in any case, loose- and
    // underscore forms count, and an unknown protocol in the program's group is named in a warning
    // while the earlier socket from [client] stays.
    const struct {
        QByteArray text;
        QString socket;
        db::Protocol protocol;
        QStringList warnings;
    } cases[] = {
        {"[client]\nsocket=/run/a.sock\nprotocol=tcp\n", "/run/a.sock", db::Protocol::Tcp, {}},
        {"[client]\nunix_socket=/x\nprotocol = SOCKET\n", "", db::Protocol::Socket, {}},
        {"[client]\nprotocol=socket\n[stavrix-export]\nprotocol=pipe\n", "", db::Protocol::Socket,
         {"Unknown protocol \"pipe\" in config file: %1 at line 4 is ignored; use tcp or socket."}},
        {"[client]\nloose-protocol=tcp\nloose_socket=\"/s p\"\n", "/s p", db::Protocol::Tcp, {}},
    };
    for (const auto& c : cases) {
        const QString file = write(dir, "case.cnf", c.text);
        const db::OptionFileLogin login = db::readOptionFiles(only(file));
        EXPECT_EQ(login.socket, c.socket) << c.text.constData();
        EXPECT_EQ(login.protocol, c.protocol) << c.text.constData();
        QStringList warnings;
        // The file's path goes into each expected warning here, since the file is only written in
        // the loop.
        for (const QString& w : c.warnings) warnings << w.arg(file);
        EXPECT_EQ(login.warnings, warnings);
    }
}

// Reading the files connects to nothing, whatever protocol, host and port
// they name.
TEST(OptionFiles, ReadingConnectsNowhere) {
    QTemporaryDir dir;
    Listener listener;
    // Every protocol word, known or not, must leave the listener untouched.
    for (const char* protocol : {"tcp", "socket", "pipe", "memory", "default"}) {
        SCOPED_TRACE(protocol);
        const QString file = write(dir, "tcp.cnf",
                                   QStringLiteral("[client]\nprotocol=%1\nhost=127.0.0.1\nport=%2\nuser=u\npassword=p\n"
                                                  "connect-timeout=100\nsocket=/nonexistent.sock\n")
                                       .arg(QLatin1String(protocol))
                                       .arg(listener.port)
                                       .toUtf8());
        const db::OptionFileLogin read = db::readOptionFiles(only(file));
        // All login fields come through whatever the protocol, with the listener's port and the
        // socket path as written.
        EXPECT_EQ(fields(read),
                  (QStringList{"127.0.0.1", "u", "p", "", QString::number(listener.port), "/nonexistent.sock"}));
        // reached() does not wait, but a connection made while reading would still be queued and
        // seen here.
        EXPECT_FALSE(listener.reached());
    }
}
