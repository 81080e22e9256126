#include "cli/CommandLine.h"

#include "cli/ClientArguments.h"
#include "cli/FormatCommandLine.h"
#include "cli/LinkCommandLine.h"
#include "cli/LoginCommandLine.h"
#include "cli/OptionValues.h"
#include "cli/SpreadCommandLine.h"
#include "platform/DesktopFolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace cli {
namespace {

const char* const kHelpTail = R"(
Writes every row of the chosen columns of one table, or the rows of one
statement (--query), to a delimited text file: an optional first line of
column names, then one line per row, the values as the server gives them
joined by the separator, each line ended by CR LF. The old output file is
replaced only when the new one is complete.

Several tables (--table repeated, or --all-tables) are read in one
consistent snapshot of the database, each to its own file in --output-dir,
named by --name: {table} and {database} stand for the names; a character a
file name cannot hold (and "%") becomes "%" and two hex digits, a leading
"." too. No old file is replaced until every table is complete; then every
file takes its place or, should one fail to, none does (those already
replaced are put back). Each table is held from the snapshot's start, so
a TRUNCATE, ALTER or DROP meanwhile waits for the export.

A --query runs only once the server, preparing it without running it, has
said that it returns rows: a statement that would change data or settings
(DROP, TRUNCATE, SET GLOBAL, CALL, SELECT ... INTO OUTFILE...) is refused
and nothing is run. It then runs in a read-only transaction. Its header
line holds the result's column names as the server reports them.

Standard output ("--output -", and also /dev/stdout, /dev/fd/1 and
/proc/self/fd/1) is written in place as the rows arrive: there is no old
file to keep, a failure leaves what was written so far, and a ">>"
redirect is appended to, never replaced.

--jobs N reads each table over N connections that all see one snapshot,
taken as the server's backup tools take it: a short global read lock
(BACKUP STAGE BLOCK_COMMIT, or FLUSH TABLES WITH READ LOCK) while each
connection starts its transaction. An account without the RELOAD
privilege the lock needs gets a line saying so and reads over one
connection. The rows are written in key order: the file is the same bytes
as one connection reading in key order, and a gzip or zstd file, made of
members or frames one after another, is one valid file for every reader.
--split-rows and --split-bytes write numbered parts, each a complete file
of its type; no old file is replaced before every part is complete, and
parts an earlier export left beyond the last one are removed.
--shard K/N exports the K-th of N key ranges (see docs/shards.md).

The --where text goes into the statement as it is, as SQL; quote names and
texts in it yourself (`name` = 'Ann').

A file loads back to exactly the values it was written from (--load-data
prints the statement) with --quote needed or --quote all (or --format csv)
and --null NULL: only the unquoted word NULL reads back as NULL. Binary
values come back with raw, hex or base64; --formula-guard changes the texts
it guards. With --quote none a value holding the separator or a line break
cannot be told apart, nor NULL from the empty text.

SIGINT, SIGTERM and SIGHUP cancel the export at once, also while it
connects or waits for the server: the old file stays as it was and no
temporary file is left, and the export's connection ends on the server too,
with its statement. A second such signal ends the tool at once.

Login details not given come from the option files, as the server's
clients read them (groups [client] and [stavrix-export]; see
--defaults-file), then from those the Stavrix wizard stored last
(~/.config/Tolvane/Stavrix.ini); this tool never changes them. Any other
option may stand in the [stavrix-export] group too (format=jsonl,
quote=needed, no-header): an option file is a repeatable export, and the
command line overrides it. The password
comes from -p (asked on the terminal), --password=VALUE (which other users
may see), --password-file, an option file or the stored settings, in that
order; with none of them no password is sent.

When standard error is a terminal (or with --progress), one line there
shows the rows written, the share of the server's estimate, the speed, the
time taken and the time left, and at the end what was written.

Exit status: 0 when the export succeeded, 1 when it failed (the failure is
printed on standard error as one line), 2 for a usage error,
130, 143 or 129 when cancelled by SIGINT, SIGTERM or SIGHUP (128 and the
signal's number), 141 when the program reading the output went away (as
with "| head").
)";

const QString kUsage = QStringLiteral("\nRun \"stavrix-export --help\" for the options.");

// The question --help, --version or --print-defaults asks, answered.
ParsedCommandLine answer(const QString& text) {
    ParsedCommandLine result;
    result.outcome = ParsedCommandLine::Outcome::Help;
    result.message = text;
    return result;
}

ParsedCommandLine refuse(const QString& message, const QList<int>& secrets = {}) {
    ParsedCommandLine result;
    result.message = message;
    result.secretArguments = secrets;
    return result;
}

// What every export reads besides where its rows come from.
bool readChoices(const OptionValues& given, ExportCommand& job, QString& error) {
    exporter::ExportRequest& r = job.request;
    r.separator = given.isSet(Opt::Separator) ? given.value(Opt::Separator) : QLatin1String(core::defaults::Separator);
    r.headerLine = !given.isSet(Opt::NoHeader);
    job.quiet = given.isSet(Opt::Quiet);
    job.progress = given.isSet(Opt::Progress);
    if (!readFormatOptions(given, r.format, job.loadData, job.warnings, error)) {
        error += kUsage;
        return false;
    }
    // The sources last: a table's file name may hold the database and the
    // format's extension.
    return readSources(given, platform::DefaultOutputPath(), r, job.listing, job.outputFolder, error) &&
           checkOutputChoices(r, error) && readSpreadOptions(given, r, error);
}

}  // namespace

ParsedCommandLine parseExportCommandLine(const QStringList& args, const platform::Settings& settings,
                                         const OptionFileReader& optionFiles) {
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Export MySQL or MariaDB tables, or the rows of a query, to delimited text files."));
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QList<QCommandLineOption> options = commandLineOptions();
    p.addOptions(options);

    const ClientArguments client = readClientArguments(args, options);
    // The errors of the options added to the clients' ways say what to do
    // in their one line.
    if (!client.error.isEmpty()) return refuse(client.error, client.secretArguments);
    if (!p.parse(client.args)) return refuse(p.errorText() + kUsage, client.secretArguments);
    OptionValues given = OptionValues::fromParser(p);
    if (given.isSet(Opt::Help))
        return answer(p.helpText() + QString::fromUtf8(kHelpTail) + fileTypeHelpText() + linkHelpText());
    if (given.isSet(Opt::Version))
        return answer(QStringLiteral("stavrix-export ") + QCoreApplication::applicationVersion() + QLatin1Char('\n'));
    if (!p.positionalArguments().isEmpty())
        return refuse(QStringLiteral("Unexpected argument: ") + p.positionalArguments().first() + kUsage,
                      client.secretArguments);

    ParsedCommandLine result = refuse(QString(), client.secretArguments);
    db::OptionFileChoice fileChoice;
    if (!readOptionFileChoice(given, args, fileChoice, result.message)) return result;
    const OptionFileSettings files = optionFiles(fileChoice);
    result.job.warnings << files.warnings;
    if (!given.addFromFiles(files.options, result.message)) return result;
    if (given.isSet(Opt::PrintDefaults)) return answer(printedDefaults(files));
    // Only these ask for no login.
    if (!given.isSet(Opt::Table) && !given.isSet(Opt::Query) && !given.isSet(Opt::QueryFile) &&
        !given.isSet(Opt::AllTables)) {
        result.message = QStringLiteral("Missing --table NAME.") + kUsage;
        return result;
    }
    db::ConnectionParams& login = result.job.request.connection;
    if (!readLinkOptions(given, login, result.message)) {
        result.message += kUsage;
        return result;
    }
    if (!readLogin(given, client, files.login, settings, result.job, result.message, kUsage) ||
        !readChoices(given, result.job, result.message))
        return result;
    result.outcome = ParsedCommandLine::Outcome::Run;
    return result;
}

}  // namespace cli
