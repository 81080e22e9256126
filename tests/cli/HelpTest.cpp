// --help as a newcomer reads it: every option once, in its group, a screen
// a group; and both programs answer --help and --version without a window
// or a settings file.
#include "cli/CommandLine.h"
#include "cli/OptionTable.h"
#include "platform/Settings.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Settings live in an INI file in a temporary folder, and the option-file callback returns empty
// settings, so neither the user's settings nor any file on disk shape the help. The outcome must
// be Help, and the text that would be printed is returned.
QString helpOfTheTool() {
    QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("Stavrix.ini")), QSettings::IniFormat);
    const platform::Settings settings(store);
    const auto parsed = cli::parseExportCommandLine({"stavrix-export", "--help"}, settings,
                                                    [](const db::OptionFileChoice&) { return cli::OptionFileSettings(); });
    EXPECT_EQ(parsed.outcome, cli::ParsedCommandLine::Outcome::Help);
    return parsed.message;
}

// The help's line that begins an option's entry, as "  -P, --port <N>".
QRegularExpression entryOf(const cli::OptionSpec& o) {
    // Only an option with more than one name gets its first one as a short form; the comment's
    // example names {"P", "port"} give "-P, --port".
    QString names = o.names.size() > 1 ? QStringLiteral("-%1, ").arg(o.names.front()) : QString();
    names += QStringLiteral("--") + o.longName();
    // After the names must come " <", two spaces or the line's end, so a long name that only
    // begins another, longer one is not counted for it.
    return QRegularExpression(QStringLiteral("^  ") + QRegularExpression::escape(names) + QStringLiteral("( <|  |$)"),
                              QRegularExpression::MultilineOption);
}

// The first line `re` finds something in, or -1.
qsizetype lineWith(const QStringList& lines, const QRegularExpression& re) {
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (re.match(lines[i]).hasMatch()) return i;
    return -1;
}

}  // namespace

TEST(Help, ListsEveryOptionOnceInItsGroupAScreenAGroup) {
    const QString help = helpOfTheTool();
    const QStringList lines = help.split(QLatin1Char('\n'));
    // Where each group's title stands, in the order of the groups.
    std::vector<qsizetype> titles;
    // The groups in the order the help must show them; each title must stand lower than the one
    // before.
    for (auto g : {cli::Group::Source, cli::Group::Output, cli::Group::Format, cli::Group::Spread,
                   cli::Group::ObjectStore, cli::Group::Connection, cli::Group::Behaviour}) {
        // indexOf finds only a whole line equal to "Title:"; -1 fails the ASSERT and ends the test
        // before titles is used.
        titles.push_back(lines.indexOf(cli::groupTitle(g) + QLatin1Char(':')));
        ASSERT_GE(titles.back(), 0) << cli::groupTitle(g).toStdString();
        if (titles.size() > 1) {
            EXPECT_GT(titles.back(), titles[titles.size() - 2]);
        }
    }
    // The "Exit status:" line closes the last group, so titles[group + 1] below exists for each
    // group; indexing by the Group value assumes the enumerators count from 0 in the order listed
    // above.
    titles.push_back(lineWith(lines, QRegularExpression(QStringLiteral("^Exit status:"))));
    for (std::size_t g = 0; g + 1 < titles.size(); ++g)
        EXPECT_LE(titles[g + 1] - titles[g], 32) << "group " << g << " does not fit a screen";

    for (const cli::OptionSpec& o : cli::optionTable()) {
        const QRegularExpression entry = entryOf(o);
        const qsizetype count = help.count(entry);
        // A hidden option must not show even as a bare --name anywhere in the text.
        if (o.hidden()) {
            EXPECT_EQ(help.count(QStringLiteral("--") + o.longName()), 0) << o.longName().toStdString();
            continue;
        }
        // Exactly one entry; the ASSERT stops here, since lineWith below would find only the first
        // of several.
        ASSERT_EQ(count, 1) << o.longName().toStdString();
        const qsizetype at = lineWith(lines, entry);
        const auto group = static_cast<std::size_t>(o.group);
        EXPECT_TRUE(at > titles[group] && at < titles[group + 1]) << o.longName().toStdString() << " outside its group";
    }
    // The empty piece after the final newline is checked too and passes.
    for (const QString& line : lines) EXPECT_LE(line.size(), 79) << line.toStdString();
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: stavrix-export --table NAME"))) << help.left(80).toStdString();
    // Three examples, then where to read on.
    const qsizetype examples = lineWith(lines, QRegularExpression(QStringLiteral("^Examples")));
    ASSERT_GT(examples, 0);
    EXPECT_EQ(lines.mid(examples + 1).filter(QRegularExpression(QStringLiteral("^  stavrix-export "))).size(), 3);
    EXPECT_TRUE(help.endsWith(QStringLiteral("\nEverything in detail: man stavrix-export\n")));
}

// Run offscreen with a home of their own: a window would keep the program
// running past the wait, a settings file would show in the folder.
TEST(Help, BothProgramsAnswerWithoutAWindowOrSettings) {
    // STAVRIX_VERSION is joined to the literals at compile time, so it must be a string literal.
    const struct {
        const char* program;
        const char* argument;
        const char* begins;
    } cases[] = {
        {STAVRIX_BIN, "--help", "Usage: stavrix [--help | --version]\n"},
        {STAVRIX_BIN, "-h", "Usage: stavrix [--help | --version]\n"},
        {STAVRIX_BIN, "--version", "stavrix " STAVRIX_VERSION "\n"},
        {STAVRIX_EXPORT_BIN, "--help", "Usage: stavrix-export "},
        {STAVRIX_EXPORT_BIN, "--version", "stavrix-export " STAVRIX_VERSION "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.argument);
        // A fresh home each case, so what one case leaves cannot pass for another's.
        QTemporaryDir home;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        // The configuration folder lies inside the home, so a settings file written there also
        // makes the home non-empty.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        // Lets the windowed program start without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QString::fromUtf8(c.program), {QString::fromUtf8(c.argument)});
        // Twenty seconds; a program that opened a window would still be running then.
        ASSERT_TRUE(p.waitForFinished(20000)) << "still running: a window is open";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(p.readAllStandardOutput().startsWith(c.begins));
        EXPECT_EQ(p.readAllStandardError(), QByteArray());
        // Hidden entries count too; on failure the stream lists what was left.
        EXPECT_TRUE(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            << QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
    }
}
