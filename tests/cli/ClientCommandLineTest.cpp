/*
 * Tests how the export tool reads its command line in two stages. First a pre-pass pulls the
 * password out of the arguments and expands attached short values. Then the full parse merges the
 * login from the command line, the option files and the stored settings, and turns the table,
 * query and output options into export items. Each parse runs against a throwaway settings file
 * and a stubbed option-file reader, so the results depend only on the arguments and on what the
 * test stores. Case tables pair arguments with the expected outcome or the exact error text, which
 * the parser must match word for word.
 */
#include "cli/ClientArguments.h"
#include "cli/CommandLine.h"
#include "export/ExportFixture.h"
#include "platform/Settings.h"
#include "support/QtPrinters.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

using cli::ClientArguments;
using cli::ParsedCommandLine;
using testsupport::writeFile;

namespace {

// The parser's value options, as the tool has them.
QList<QCommandLineOption> toolOptions() {
    // These tell the pre-pass which options take a value, so the word after --separator stays its
    // value even when it starts with -p; --progress and -p/--password carry no value name, so the
    // parser treats them as flags.
    return {QCommandLineOption({"u", "user"}, "", "NAME"), QCommandLineOption({"P", "port"}, "", "N"),
            QCommandLineOption({"D", "database"}, "", "NAME"), QCommandLineOption("separator", "", "TEXT"),
            QCommandLineOption("password-file", "", "FILE"), QCommandLineOption("progress"),
            QCommandLineOption({"p", "password"}, "")};
}

// The settings and option files a parse reads, both empty to begin with.
struct Sources {
    // The temporary folder holds the settings file and is removed with the struct, so nothing
    // stored here reaches the user's own settings.
    QTemporaryDir dir;
    QSettings store{dir.filePath(QStringLiteral("Stavrix.ini")), QSettings::IniFormat};
    platform::Settings settings{store};
    // What the stubbed option-file reader answers on each parse; it is empty until a test fills
    // it, so the stored settings show through.
    db::OptionFileLogin files;
    // Every option-file choice the parser passed to the reader, in order, so a test can check
    // which files would have been read and whether --no-defaults turned them off.
    std::vector<db::OptionFileChoice> asked;

    // Prepends the program name because the parser takes the whole argv with argument 0 first; the
    // reader records the choice and answers with the current files and empty remaining fields.
    ParsedCommandLine parse(QStringList args) {
        args.prepend(QStringLiteral("stavrix-export"));
        return cli::parseExportCommandLine(args, settings, [this](const db::OptionFileChoice& c) {
            asked.push_back(c);
            return cli::OptionFileSettings{files, {}, {}};
        });
    }
};

}  // namespace

TEST(ClientArguments, PasswordAndAttachedValuesAreReadAsTheServersClientsDo) {
    using P = ClientArguments::Password;
    // Each case holds the arguments after the program name, what the pre-pass leaves for the
    // option parser, how the password was given, its value, the indexes of the arguments holding
    // it (the program being 0), and the expected error; "--table t --password=a b=c" puts the
    // password at index 3, and only the first "=" splits it, so the value keeps "a b=c".
    const struct {
        QStringList args;
        QStringList parserArgs;
        P password;
        QString value;
        QList<int> secrets;
        QString error;
    } cases[] = {
        {{"--table", "t"}, {"--table", "t"}, P::NotGiven, "", {}, ""},
        {{"-p", "--table", "t"}, {"--table", "t"}, P::Ask, "", {}, ""},
        {{"--table", "t", "--password"}, {"--table", "t"}, P::Ask, "", {}, ""},
        {{"-ps3cret", "--table", "t"}, {"--table", "t"}, P::Given, "s3cret", {1}, ""},
        {{"--table", "t", "--password=a b=c"}, {"--table", "t"}, P::Given, "a b=c", {3}, ""},
        {{"--password="}, {}, P::Given, "", {1}, ""},
        {{"-uann", "-P3307", "-Dshop"}, {"--user=ann", "--port=3307", "--database=shop"}, P::NotGiven, "", {}, ""},
        {{"-u", "ann", "-P", "3307"}, {"-u", "ann", "-P", "3307"}, P::NotGiven, "", {}, ""},
        // Values of other options and long options with one dash stay.
        {{"--separator", "-pipe", "-u", "-p"}, {"--separator", "-pipe", "-u", "-p"}, P::NotGiven, "", {}, ""},
        {{"-password-file", "pw", "-progress"}, {"-password-file", "pw", "-progress"}, P::NotGiven, "", {}, ""},
        {{"--", "-p"}, {"--", "-p"}, P::NotGiven, "", {}, ""},
        {{"-p", "secret"}, {"secret"}, P::Ask, "", {},
         "-p alone asks for the password; a password given with it follows without a blank (-pVALUE) or after \"=\" "
         "(--password=VALUE)."},
        {{"-pa", "--password=b"}, {}, P::Given, "b", {1, 2}, "The password is given more than once."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ClientArguments read = cli::readClientArguments(QStringList{"stavrix-export"} + c.args, toolOptions());
        EXPECT_EQ(read.error, c.error);
        // When an error is expected only its text is checked; the other fields are not compared
        // for that case.
        if (!c.error.isEmpty()) continue;
        // Attached short values come back in long form, "-uann" as "--user=ann", while separated
        // values like "-u ann" stay as given and the password arguments are dropped.
        EXPECT_EQ(read.args, QStringList{"stavrix-export"} + c.parserArgs);
        EXPECT_EQ(read.password, c.password);
        EXPECT_EQ(read.passwordValue, c.value);
        EXPECT_EQ(read.secretArguments, c.secrets);
    }

    // hideSecret overwrites the value in place, letter for letter: "hunter2" has seven letters, so
    // seven x follow the "--password=" or "-p" prefix and the buffer keeps its length, while
    // --password-file, which only begins like --password, is left alone.
    char longForm[] = "--password=hunter2";
    char shortForm[] = "-phunter2";
    char other[] = "--password-file";
    cli::hideSecret(longForm);
    cli::hideSecret(shortForm);
    cli::hideSecret(other);
    EXPECT_STREQ(longForm, "--password=xxxxxxx");
    EXPECT_STREQ(shortForm, "-pxxxxxxx");
    EXPECT_STREQ(other, "--password-file");
}

// Command line, then option files, then the stored settings, then the
// built-in defaults; the password the same way, with -p asking for it.
TEST(ClientCommandLine, LoginComesFromTheCommandLineThenOptionFilesThenStoredSettings) {
    Sources s;
    // Stored settings are the lowest source above the built-in defaults; the port is never stored
    // here, so it comes out as the default 3306.
    s.settings.write(platform::keys::Server, QStringLiteral("stored-host"));
    s.settings.write(platform::keys::User, QStringLiteral("stored-user"));
    s.settings.write(platform::keys::Password, QStringLiteral("stored-pw"));
    s.settings.write(platform::keys::Database, QStringLiteral("stored-db"));
    const auto login = [](const ParsedCommandLine& p) {
        const db::ConnectionParams& c = p.job.request.connection;
        return QStringList{c.server, c.port, c.user, c.password, c.database};
    };

    auto p = s.parse({"--table", "t"});
    ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::Run) << p.message.toStdString();
    EXPECT_EQ(login(p), (QStringList{"stored-host", "3306", "stored-user", "stored-pw", "stored-db"}));
    // One parse asks the reader once, for the tool's own group of the option files, with option
    // files on.
    ASSERT_EQ(s.asked.size(), 1u);
    EXPECT_EQ(s.asked[0].group, QStringLiteral("stavrix-export"));
    EXPECT_FALSE(s.asked[0].none);

    // The option file now gives every login field, port 3310 among them, and each one wins over
    // the stored value.
    s.files = {QStringLiteral("file-host"), QStringLiteral("file-user"), QStringLiteral("file-pw"),
               QStringLiteral("file-db"), 3310};
    p = s.parse({"--table", "t"});
    EXPECT_EQ(login(p), (QStringList{"file-host", "3310", "file-user", "file-pw", "file-db"}));
    // A password read from an option file draws no warning; only one on the command line does.
    EXPECT_TRUE(p.job.warnings.isEmpty());

    // Every login field now comes from the command line and overrides the option file; counting
    // from the program at 0, --table, t, -ucli-user, -P3311, -Dcli-db, --server and cli-host take
    // 1 to 7, so -pcli-pw is 8.
    p = s.parse({"--table", "t", "-ucli-user", "-P3311", "-Dcli-db", "--server", "cli-host", "-pcli-pw"});
    ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::Run) << p.message.toStdString();
    EXPECT_EQ(login(p), (QStringList{"cli-host", "3311", "cli-user", "cli-pw", "cli-db"}));
    EXPECT_EQ(p.secretArguments, QList<int>{8});  // the program is argument 0
    EXPECT_EQ(p.job.warnings, QStringList{"warning: a password on the command line can be seen by other users of "
                                          "this machine; -p asks for it instead."});
    // A password given with -pVALUE needs no asking, unlike -p alone, which sets askPassword
    // below.
    EXPECT_FALSE(p.job.askPassword);

    p = s.parse({"--table", "t", "-p"});
    EXPECT_TRUE(p.job.askPassword);
    const QString pw = s.dir.filePath(QStringLiteral("pw"));
    writeFile(pw, "from-file\n");
    // The trailing newline of the password file is not part of the password.
    p = s.parse({"--table", "t", "--password-file", pw});
    EXPECT_EQ(p.job.request.connection.password, QStringLiteral("from-file"));

    // Each refused combination must end in Error with this exact message; the pw file exists by
    // now, so the --no-defaults case is refused for the combination alone.
    const struct {
        QStringList args;
        QString error;
    } refused[] = {
        {{"--table", "t", "-p", "--password-file", pw}, "Give the password one way: -p, --password=VALUE or --password-file."},
        {{"--table", "t", "--no-defaults"}, "--no-defaults must be the first option."},
        {{"--no-defaults", "--table", "t", "--defaults-file", pw},
         "--no-defaults reads no option file: it cannot go with --defaults-file or --defaults-extra-file."},
        {{"--table", "t", "--defaults-file", "/nonexistent/my.cnf"},
         "Cannot read the option file \"/nonexistent/my.cnf\" of --defaults-file: No such file or directory"},
    };
    for (const auto& r : refused) {
        p = s.parse(r.args);
        EXPECT_EQ(p.outcome, ParsedCommandLine::Outcome::Error);
        EXPECT_EQ(p.message, r.error);
    }

    // Cleared so the size counts only the choices of the next parse.
    s.asked.clear();
    p = s.parse({"--no-defaults", "--table", "t"});
    ASSERT_EQ(s.asked.size(), 1u);
    EXPECT_TRUE(s.asked[0].none);
    // Both files reach the reader as given; naming the same file for both is not refused.
    p = s.parse({"--table", "t", "--defaults-file", pw, "--defaults-extra-file", pw});
    EXPECT_EQ(s.asked.back().onlyFile, pw);
    EXPECT_EQ(s.asked.back().extraFile, pw);
}

// Where the rows come from and where they go.
TEST(ClientCommandLine, SourcesAndTheirFilesAreReadOrRefusedInOneLine) {
    Sources s;
    // The option file names the database, so {database} in --name becomes "shop" and --all-tables
    // has a database unless the command line blanks it, as the last case does.
    s.files.database = QStringLiteral("shop");
    QTemporaryDir out;
    const QString queryFile = out.filePath(QStringLiteral("q.sql"));
    // The query file holds a whole statement with its semicolon and newline, and the query item
    // keeps it verbatim.
    writeFile(queryFile, "SELECT 1 AS a, 2 AS a;\n");
    // Renders each item as table|columns|where -> path, or query SQL -> path, so a whole request
    // compares as one list of strings.
    const auto itemsOf = [](const ParsedCommandLine& p) {
        QStringList out;
        for (const exporter::ExportItem& item : p.job.request.items) {
            if (const auto* t = std::get_if<exporter::TableSource>(&item.source))
                out << t->table + "|" + t->columns.join(',') + "|" + t->where + " -> " + item.outputPath;
            else
                out << "query " + std::get<exporter::QuerySource>(item.source).sql + " -> " + item.outputPath;
        }
        return out;
    };
    // Without --output or --output-dir a table goes to its name plus ".txt", with "/" encoded as
    // %2F so "a/b" names no subfolder; --all-tables yields no items, its settings going into the
    // job's listing, checked below.
    const struct {
        QStringList args;
        QStringList items;
        QString error;
    } cases[] = {
        {{"--table", "a", "--column", "x", "--where", "x > 1", "--output", "o.txt"}, {"a|x|x > 1 -> o.txt"}, ""},
        {{"--table", "a", "--table", "b", "--output-dir", "dir"}, {"a|| -> dir/a.txt", "b|| -> dir/b.txt"}, ""},
        {{"--table", "a/b", "--table", "c"}, {"a/b|| -> a%2Fb.txt", "c|| -> c.txt"}, ""},
        {{"--table", "a", "--name", "{database}-{table}.csv"}, {"a|| -> shop-a.csv"}, ""},
        {{"--table", "a", "--column", "x", "--output-dir", "d"}, {"a|x| -> d/a.txt"}, ""},
        {{"--query", "SELECT 1", "--output", "-"}, {"query SELECT 1 -> -"}, ""},
        {{"--query-file", queryFile, "--output", "q.txt"}, {"query SELECT 1 AS a, 2 AS a;\n -> q.txt"}, ""},
        {{"--all-tables", "--include-views", "--output-dir", "d"}, {}, ""},
        {{"--table", "a", "--table", "b", "--name", "all.txt"}, {},
         "Invalid --name \"all.txt\": the tables \"a\" and \"b\" would both be written to \"all.txt\"; put {table} "
         "in the name."},
        {{"--table", "a", "--table", "b", "--name", "out/{table}.txt"}, {},
         "Invalid --name \"out/{table}.txt\": it names a file, not a folder: give the folder with --output-dir."},
        {{"--query", " \n"}, {}, "The query is empty."},
        {{"--query", "SELECT 1", "--table", "a"}, {}, "--query chooses its own rows: it cannot go with --table or --all-tables."},
        {{"--query", "SELECT 1", "--column", "a"}, {}, "--query chooses its own columns and rows: --column and --where go with --table."},
        {{"--query", "SELECT 1", "--output-dir", "d"}, {}, "--query writes one file: name it with --output."},
        {{"--query", "SELECT 1", "--query", "SELECT 2"}, {}, "Give one statement: one --query or one --query-file."},
        {{"--table", "a", "--table", "b", "--column", "x"}, {}, "--column and --where choose from one table: give one --table with them."},
        {{"--table", "a", "--table", "b", "--output", "o.txt"}, {},
         "--output names one file: for a file per table give the folder with --output-dir and the names with --name."},
        {{"--all-tables", "--table", "a"}, {}, "--all-tables takes every table: it cannot go with --table."},
        {{"--table", "a", "--include-views"}, {}, "--include-views goes with --all-tables."},
        {{"--all-tables", "--database", ""}, {}, "--all-tables needs the database: pass --database NAME."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ParsedCommandLine p = s.parse(c.args);
        // The message is compared even on success, where it must be empty.
        EXPECT_EQ(p.message, c.error);
        if (!c.error.isEmpty()) {
            EXPECT_EQ(p.outcome, ParsedCommandLine::Outcome::Error);
            continue;
        }
        ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::Run);
        EXPECT_EQ(itemsOf(p), c.items);
    }
    // The name template and folder of --all-tables land in the listing and outputFolder, and views
    // stay out without --include-views.
    const ParsedCommandLine all = s.parse({"--all-tables", "--output-dir", "d", "--name", "{table}.tsv"});
    EXPECT_TRUE(all.job.listing.all);
    EXPECT_FALSE(all.job.listing.views);
    EXPECT_EQ(all.job.listing.nameTemplate, QStringLiteral("{table}.tsv"));
    EXPECT_EQ(all.job.outputFolder, QStringLiteral("d"));
}
