// A mistyped option or table is answered with the one meant, when one is
// close: a typo, two letters swapped; and with nothing when none is.
#include "cli/CommandLine.h"
#include "cli/Suggestion.h"
#include "cli/TableNames.h"
#include "platform/Settings.h"
#include "support/QtPrinters.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Parses with settings that hold nothing and an option-file reader that adds nothing, so only the
// given arguments matter.
cli::ParsedCommandLine parsedWithoutFiles(QStringList args) {
    QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("Stavrix.ini")), QSettings::IniFormat);
    const platform::Settings settings(store);
    args.prepend(QStringLiteral("stavrix-export"));
    return cli::parseExportCommandLine(args, settings,
                                       [](const db::OptionFileChoice&) { return cli::OptionFileSettings(); });
}

}  // namespace

TEST(Suggestion, TheClosestNameWhenItIsCloseEnough) {
    // The list holds near pairs, quote and quiet, output and output-dir, so the cases check that
    // the closest name wins, not just any close one.
    const QStringList options{"table", "column", "format", "quote", "quiet", "jobs", "output", "output-dir"};
    const struct {
        const char* typed;
        const char* meant;  // "": none
    } cases[] = {
        {"tabel", "table"},        // two letters swapped
        {"fornat", "format"},      // one wrong
        {"colum", "column"},       // one missing
        {"outpput", "output"},     // one too many
        {"quite", "quiet"},        // swapped, though "quote" is one letter off too
        {"jbos", "jobs"},
        {"Table", "table"},        // case alone
        {"output-dri", "output-dir"},
        {"frobnicate", ""},        // nothing close
        {"tbl", ""},               // too far for a short word
        {"jo", ""},                // too short to guess
    };
    // An empty expected string means no suggestion: tbl is too far from table, and jo is too short
    // for any guess. A difference of case alone still finds its match.
    for (const auto& c : cases)
        EXPECT_EQ(cli::closestTo(QString::fromUtf8(c.typed), options), QString::fromUtf8(c.meant)) << c.typed;
    // A swap of two neighbouring letters counts as one edit, as tabel to table shows. Kitten to
    // sitting takes three edits: k to s, e to i, and an added g.
    EXPECT_EQ(cli::editDistance(QStringLiteral("tabel"), QStringLiteral("table")), 1);
    // Against an empty string, the distance is the length of the other string.
    EXPECT_EQ(cli::editDistance(QStringLiteral("abc"), QStringLiteral("")), 3);
    EXPECT_EQ(cli::editDistance(QStringLiteral("kitten"), QStringLiteral("sitting")), 3);
}

// An unknown option is named with its dashes as typed, one or two, and without any =value part.
// The suggestion is always written with two dashes.
TEST(Suggestion, UnknownOptionsAreNamedWithTheirDashes) {
    const QString usage = QStringLiteral("\nRun \"stavrix-export --help\" for the options.");
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--tabel", "t"}, "Unknown option --tabel; did you mean --table?"},
        {{"--table", "t", "--fromat=csv"}, "Unknown option --fromat; did you mean --format?"},
        {{"-tabel", "t"}, "Unknown option -tabel; did you mean --table?"},
        {{"--table", "t", "--quite"}, "Unknown option --quite; did you mean --quiet?"},
        {{"--table", "t", "--frobnicate"}, "Unknown option --frobnicate."},
        // The hidden options of the completion are never what was meant.
        {{"--table", "t", "--complete-table"}, "Unknown option --complete-table."},
    };
    for (const auto& c : cases) {
        const auto parsed = parsedWithoutFiles(c.args);
        EXPECT_EQ(parsed.outcome, cli::ParsedCommandLine::Outcome::Error) << c.message;
        // Every message ends with the usage line after a line break.
        EXPECT_EQ(parsed.message, QString::fromUtf8(c.message) + usage);
    }
}

TEST(Suggestion, AMissingTableNamesTheClosestOfTheDatabase) {
    const QStringList tables{"customers", "orders", "order_lines"};
    // Builds a request holding one TableSource item for each name, with every other field left
    // empty.
    const auto request = [](std::initializer_list<const char*> names) {
        exporter::ExportRequest r;
        for (const char* n : names) r.items.push_back({exporter::TableSource{QString::fromUtf8(n), {}, {}}, {}});
        return r;
    };
    EXPECT_EQ(cli::missingTableHint(request({"ordres"}), tables), QStringLiteral("; did you mean orders?"));
    // The hint comes from a name the database lacks. Here orders exists, so costumers gives
    // customers.
    EXPECT_EQ(cli::missingTableHint(request({"orders", "costumers"}), tables),
              QStringLiteral("; did you mean customers?"));
    // A missing name with nothing close, a name that exists, and a query source all give an empty
    // hint.
    EXPECT_EQ(cli::missingTableHint(request({"invoices"}), tables), QString());
    EXPECT_EQ(cli::missingTableHint(request({"orders"}), tables), QString());
    exporter::ExportRequest query;
    query.items.push_back({exporter::QuerySource{QStringLiteral("SELECT 1")}, {}});
    EXPECT_EQ(cli::missingTableHint(query, tables), QString());
}
