// The shell completion made from the table of options, run by the shells
// themselves: every option and word the table holds, file and folder
// names, and the tables of the login typed so far.
#include "cli/Completion.h"
#include "cli/FormatCommandLine.h"
#include "cli/OptionTable.h"
#include "support/QtPrinters.h"
#include "support/TestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes a completion script into a fresh temporary folder, so each test sources it from a real
// file. The same folder is bash's working directory in offers(), so file-name completion sees only
// what a test creates there.
struct Shell {
    QTemporaryDir dir;
    // `script` is built from `dir`, and members are initialised in declaration order, so `dir`
    // must stay declared first.
    QString script = dir.filePath(QStringLiteral("completion"));

    explicit Shell(const QString& text) {
        QFile f(script);
        // A failed open is only an expectation, so the test goes on and then fails inside offers()
        // when bash cannot source the file.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }

    // What bash offers for the last of `words` (COMP_WORDS as bash splits
    // the line: "--format=" is "--format" "="), sorted.
    QStringList offers(const QStringList& words) const {
        // The -c string gets the script path as $0 and the words as $1 onward. It sets COMP_WORDS
        // and COMP_CWORD as bash would before a completion, calls _stavrix_export directly and
        // prints COMPREPLY one word per line. For {"stavrix-export", "--"}, COMP_CWORD is 1.
        QProcess bash;
        bash.setWorkingDirectory(dir.path());
        bash.start(QStringLiteral("bash"),
                   QStringList{"-c",
                               "source \"$0\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _stavrix_export; "
                               "printf '%s\\n' \"${COMPREPLY[@]}\"",
                               script} +
                       words);
        EXPECT_TRUE(bash.waitForFinished(30000));
        // Any output on stderr fails the test, such as a syntax error or a command that is not
        // found, even when COMPREPLY comes out right.
        EXPECT_EQ(bash.readAllStandardError(), QByteArray());
        // With no arguments, printf still prints one empty line, so an empty COMPREPLY gives an
        // empty list once empty parts are skipped.
        QStringList lines = QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.sort();
        return lines;
    }
};

// Takes the list by value, so the caller's list stays in its own order.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

}  // namespace

TEST(Completion, BashOffersWhatTheTableHolds) {
    const Shell shell(cli::bashCompletion());
    QStringList options;
    // Hidden options are left out, so the script must offer exactly the visible long names.
    for (const cli::OptionSpec& o : cli::optionTable())
        if (!o.hidden()) options << QStringLiteral("--") + o.longName();
    EXPECT_EQ(shell.offers({"stavrix-export", "--"}), sorted(options));
    // The "--table t" pair before the last word must not change which word is completed. Only the
    // two names with the "--split-" prefix come back.
    EXPECT_EQ(shell.offers({"stavrix-export", "--table", "t", "--split-"}),
              (QStringList{"--split-bytes", "--split-rows"}));
    // Every option of a few words offers them, after a blank or "=".
    for (const cli::OptionSpec& o : cli::optionTable()) {
        // Options whose `words` is null take free values and are checked further down.
        if (o.hidden() || o.words == nullptr) continue;
        const QString name = QStringLiteral("--") + o.longName();
        EXPECT_EQ(shell.offers({"stavrix-export", name, ""}), sorted(o.words())) << name.toStdString();
        // This is how bash splits "--name=": the empty word after "=" is the one being completed.
        EXPECT_EQ(shell.offers({"stavrix-export", name, "=", ""}), sorted(o.words())) << name.toStdString();
    }
    // The table's --format words must be the same set as formatWords(), which the format checks
    // use.
    EXPECT_EQ(sorted(cli::option(cli::Opt::Format).words()), sorted(cli::formatWords()));
    EXPECT_EQ(shell.offers({"stavrix-export", "--format", "=", "x"}), QStringList{"xlsx"});

    // File options offer files and folders, --output-dir folders alone; a
    // value of one's own nothing.
    QDir(shell.dir.path()).mkdir(QStringLiteral("out"));
    // A file and a folder that both start with "o" let one prefix show whether files, folders or
    // both are offered.
    QFile(shell.dir.filePath(QStringLiteral("orders.cnf"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(shell.offers({"stavrix-export", "--defaults-file", "o"}), (QStringList{"orders.cnf", "out"}));
    EXPECT_EQ(shell.offers({"stavrix-export", "--output", "o"}), (QStringList{"orders.cnf", "out"}));
    EXPECT_EQ(shell.offers({"stavrix-export", "--output-dir", "o"}), QStringList{"out"});
    // The "-" would match option names if the script fell back to options. A free-text value must
    // offer nothing at all.
    EXPECT_EQ(shell.offers({"stavrix-export", "--where", "-"}), QStringList());
    EXPECT_EQ(shell.offers({"stavrix-export", "--column", ""}), QStringList());

    QProcess bash;
    // This bash is given no working directory. It only checks that sourcing the script binds
    // _stavrix_export to the command with complete -F.
    bash.start(QStringLiteral("bash"), {"-c", "source \"$0\"; complete -p stavrix-export", shell.script});
    ASSERT_TRUE(bash.waitForFinished(30000));
    EXPECT_EQ(bash.readAllStandardOutput(), QByteArray("complete -F _stavrix_export stavrix-export\n"));
}

TEST(Completion, ZshScriptParsesAndNamesEveryOption) {
    // The test is skipped, not failed, where no zsh is on the PATH.
    if (QStandardPaths::findExecutable(QStringLiteral("zsh")).isEmpty())
        GTEST_SKIP() << "no zsh (scripts/install-deps installs it)";
    const QString script = cli::zshCompletion();
    const Shell shell(script);
    QProcess zsh;
    // zsh -n parses the script without running it, so a nonzero exit means a syntax error. Its
    // stderr is attached to the failure.
    zsh.start(QStringLiteral("zsh"), {"-n", shell.script});
    ASSERT_TRUE(zsh.waitForFinished(30000));
    EXPECT_EQ(zsh.exitCode(), 0) << zsh.readAllStandardError().toStdString();
    EXPECT_TRUE(script.startsWith(QStringLiteral("#compdef stavrix-export\n")));
    for (const cli::OptionSpec& o : cli::optionTable()) {
        // Builds the start of a spec: a switch is "--name[", and an option that takes a value is
        // "--name=[". For example, "--table=[".
        const QString spec = QStringLiteral("--") + o.longName() + (o.isSwitch() ? QStringLiteral("[") : QStringLiteral("=["));
        // A spec opens with a quote, or with "'*", which marks a repeatable option. The spec must
        // be present exactly when the option is not hidden.
        EXPECT_EQ(script.contains(QLatin1Char('\'') + spec) || script.contains(QStringLiteral("'*") + spec), !o.hidden())
            << o.longName().toStdString();
        if (o.words != nullptr && !o.hidden()) {
            // The fixed words must appear as a space-separated "(a b c)" list that closes the
            // quoted spec.
            EXPECT_TRUE(script.contains(QLatin1Char('(') + o.words().join(QLatin1Char(' ')) + QStringLiteral(")'")))
                << o.longName().toStdString();
        }
    }
}

// Table names come from the server the typed login reaches, through an
// option file, in bash and in zsh; a server that is not there gives none,
// quickly.
TEST(Completion, TablesComeFromTheLoginTyped) {
    REQUIRE_SERVER();
    // The scratch database holds only the three tables made here, so the expected lists can be
    // exact.
    testsupport::ScratchDatabase db;
    db.exec(QStringLiteral("CREATE TABLE orders (id INT)"));
    db.exec(QStringLiteral("CREATE TABLE order_lines (id INT)"));
    db.exec(QStringLiteral("CREATE TABLE customers (id INT)"));
    const Shell shell(cli::bashCompletion());
    // Writes a [client] option file for the test login at a given port. It returns the path, so
    // the file can be named on the typed line.
    const auto optionFile = [&](const QString& name, unsigned port) {
        const QString path = shell.dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[client]\nhost=127.0.0.1\nport=%1\nuser=%2\npassword=%3\ndatabase=%4\n")
                    .arg(port)
                    .arg(qEnvironmentVariable("STAVRIX_TEST_USER"), qEnvironmentVariable("STAVRIX_TEST_PASSWORD"),
                         db.name())
                    .toUtf8());
        return path;
    };
    const QString login = optionFile(QStringLiteral("login.cnf"), testsupport::serverPort());
    // The first word is the built binary's path rather than the bare name used in the other tests.
    // The table lookups below are made with this word in place.
    const QString tool = QStringLiteral(STAVRIX_EXPORT_BIN);
    EXPECT_EQ(shell.offers({tool, "--defaults-file", login, "--table", "ord"}), (QStringList{"order_lines", "orders"}));
    // Both options use the "=" split form, with an unrelated --format pair between them. The empty
    // last word gets every table.
    EXPECT_EQ(shell.offers({tool, "--defaults-file", "=", login, "--format", "csv", "--table", "=", ""}),
              (QStringList{"customers", "order_lines", "orders"}));

    const QString nowhere = optionFile(QStringLiteral("nowhere.cnf"), testsupport::closedPort());
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(shell.offers({tool, "--defaults-file", nowhere, "--table", ""}), QStringList());
    // A lookup that waited out a long connect timeout fails here, well inside the 30 seconds that
    // offers() allows.
    EXPECT_LT(took.elapsed(), 10000);

    if (QStandardPaths::findExecutable(QStringLiteral("zsh")).isEmpty()) return;
    const Shell zshShell(cli::zshCompletion());
    QProcess zsh;
    // The script's own helper, with the words zsh's completion hands it.
    zsh.start(QStringLiteral("zsh"),
              {"-c", "source <(sed '$d' \"$0\"); words=(\"$@\"); CURRENT=$#; _stavrix_export_table_names",
               zshShell.script, tool, "--defaults-file", login, "--table", "o"});
    ASSERT_TRUE(zsh.waitForFinished(30000));
    QStringList tables = QString::fromUtf8(zsh.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The helper prints every table, including customers, even though "o" was typed, so matching
    // the prefix is left to zsh.
    EXPECT_EQ(sorted(tables), (QStringList{"customers", "order_lines", "orders"}))
        << zsh.readAllStandardError().toStdString();
}
