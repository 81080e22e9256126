/*
 * Builds the text of --help: the usage lines, then for each group in a fixed order its title, one
 * entry for each of its options in the option table and the group's note, and last the exit
 * statuses and examples. Each entry puts an option's names in a first column of 28 characters and
 * wraps its text into the rest of a line that ends at column 79. Names too wide for that column
 * get a line of their own and the text starts on the next. The connection group's note is the one
 * linkHelpText() gives.
 */
#include "cli/HelpText.h"

#include "cli/LinkCommandLine.h"
#include "cli/OptionTable.h"

#include <QStringList>

namespace cli {
namespace {

// The help fits 80 columns: names up to here, texts after.
constexpr qsizetype kTextColumn = 28;
// The last column a line may reach, so texts wrap at 79 - 28 = 51 characters.
constexpr qsizetype kWidth = 79;

const char* const kUsage = R"(Usage: stavrix-export --table NAME [--output FILE] [options]
       stavrix-export --query SQL | --all-tables | --table NAME... [options]
Export MySQL or MariaDB tables, or a query's rows, to text, CSV, JSON Lines,
SQL, Excel or Parquet files: over many connections, in parts or in shards.
)";

const char* const kEnd = R"(
Exit status: 0 when the export succeeded, 1 when it failed (the failure is
printed on standard error as one line), 2 for a usage error, 130, 143 or 129
when cancelled by SIGINT, SIGTERM or SIGHUP (128 and the signal's number),
141 when the program reading the output went away (as with "| head").
--verify: 0 when every file holds what the manifest lists, 1 for any fault,
2 when there is no manifest it reads (or, with --against-server, no server
figures in it, as for a resumed export).

Examples, with the login in ~/.my.cnf (or add -u NAME -p):
  stavrix-export -D shop --table orders --format csv --output orders.csv
  stavrix-export -D shop --table orders --output orders.parquet
  stavrix-export -D shop --table orders --jobs 4 --split-rows 1000000 \
      --output orders.csv.gz

Everything in detail: man stavrix-export
)";

// What a group says after its options, where its options alone leave
// something unsaid.
QString groupNote(Group group) {
    // A group without a case here, as Source or Spread, ends right after its options with nothing
    // added.
    switch (group) {
        case Group::Output:
            return QStringLiteral(R"(
An old file is replaced only when the new one is complete; standard output
is written in place as the rows arrive.
)");
        case Group::Format:
            return QStringLiteral(R"(
Typed files (jsonl, sql, xlsx, parquet) take no delimited-text options.
)");
        case Group::ObjectStore:
            return QStringLiteral(R"(
An object is uploaded in parts and appears only when complete; a failed or
stopped export leaves none. Keys: AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY
(and AWS_SESSION_TOKEN), else the profile AWS_PROFILE (default) of
~/.aws/credentials; region and endpoint_url also from ~/.aws/config.
)");
        case Group::Connection: return linkHelpText();
        case Group::Behaviour:
            return QStringLiteral(R"(
Login details not given come from the option files (groups [client] and
[stavrix-export], where any option may stand, as format=csv), then from those
the wizard stored last (~/.config/Tolvane/Stavrix.ini), which this tool never
changes.
)");
        default: return QString();
    }
}

// An option's names as the help prints them: a name of one letter takes one dash and a longer one
// two, joined by commas, and an option with a value adds its value name in angle brackets; names x
// and xyz with value name N give "-x, --xyz <N>".
QString namesOf(const OptionSpec& o) {
    QStringList names;
    for (const QString& n : o.names) names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
    QString text = names.join(QStringLiteral(", "));
    if (!o.isSwitch()) text += QStringLiteral(" <") + o.valueName + QLatin1Char('>');
    return text;
}

// The text in lines of at most `width`, broken between words.
QStringList wrapped(const QString& text, qsizetype width) {
    QStringList lines;
    QString line;
    // Runs of spaces are dropped, and a word wider than `width` stays whole on a line of its own,
    // so such a line can pass the width.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 counts the joining space: with width 51, a line of 48 characters takes a next word
        // of up to 2 characters, and one of 3 (48 + 1 + 3 = 52) starts a new line.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

}  // namespace

QString helpEntry(const QString& names, const QString& text) {
    const QString indent(kTextColumn, QLatin1Char(' '));
    QString first = QStringLiteral("  ") + names;
    QString out;
    // Names too long for their column stand on a line of their own.
    if (first.size() + 2 > kTextColumn) {
        out = first + QLatin1Char('\n');
        first = indent;
    } else {
        // Names of up to 24 characters (26 with the indent) are padded to column 28 and keep at
        // least two spaces before the text; at 25 the test 27 + 2 > 28 sends them to their own
        // line.
        first = first.leftJustified(kTextColumn);
    }
    const QStringList lines = wrapped(text, kWidth - kTextColumn);
    // Only the first wrapped line follows the names; the others, and all of them when the names
    // stood alone, start at the indent. With no text at all, names that fit their column print
    // nothing.
    for (qsizetype i = 0; i < lines.size(); ++i) out += (i == 0 ? first : indent) + lines[i] + QLatin1Char('\n');
    return out;
}

QString exportHelpText() {
    QString help = QString::fromUtf8(kUsage);
    const auto& table = optionTable();
    // The groups print in this order whatever order the table lists them in; within a group
    // options keep the table's order, and an option of a group not listed here does not appear.
    for (auto group : {Group::Source, Group::Output, Group::Format, Group::Spread, Group::ObjectStore,
                       Group::Connection, Group::Behaviour}) {
        help += QLatin1Char('\n') + groupTitle(group) + QStringLiteral(":\n");
        for (const OptionSpec& o : table)
            if (o.group == group) help += helpEntry(namesOf(o), o.help);
        help += groupNote(group);
    }
    return help + QString::fromUtf8(kEnd);
}

}  // namespace cli
