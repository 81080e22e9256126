#include "cli/CommandLine.h"

#include "cli/ClientArguments.h"
#include "cli/FormatCommandLine.h"
#include "cli/LinkCommandLine.h"
#include "core/Defaults.h"
#include "core/Failure.h"
#include "db/ConnectionParams.h"
#include "platform/DesktopFolder.h"
#include "platform/Settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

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
"." too. No old file is replaced until every table is complete.

A --query runs in a read-only transaction: a statement that would change
data fails and changes nothing. Its header line holds the result's column
names as the server reports them.

Standard output ("--output -", and also /dev/stdout, /dev/fd/1 and
/proc/self/fd/1) is written in place as the rows arrive: there is no old
file to keep, a failure leaves what was written so far, and a ">>"
redirect is appended to, never replaced.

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
temporary file is left, and the server stops the statement too. A second
such signal ends the tool at once.

Login details not given come from the option files, as the server's
clients read them (groups [client] and [stavrix-export]; see
--defaults-file), then from those the Stavrix wizard stored last
(~/.config/Tolvane/Stavrix.ini); this tool never changes them. The password
comes from -p (asked on the terminal), --password=VALUE (which other users
may see), --password-file, an option file or the stored settings, in that
order; with none of them no password is sent.

When standard error is a terminal (or with --progress), one line there
shows the rows written, the share of the server's estimate, the speed, the
time taken and the time left, and at the end what was written.

Exit status: 0 when every step succeeded, 1 when a step failed (the failure
is printed on standard error as one line), 2 for a usage error,
130, 143 or 129 when cancelled by SIGINT, SIGTERM or SIGHUP (128 and the
signal's number), 141 when the program reading the output went away (as
with "| head").
)";

}  // namespace

ParsedCommandLine parseExportCommandLine(const QStringList& args, const platform::Settings& settings,
                                         const OptionFileReader& optionFiles) {
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Export MySQL or MariaDB tables, or the rows of a query, to delimited text files."));
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version."));
    const QCommandLineOption table(QStringLiteral("table"),
        QStringLiteral("The table to export; repeat for more, each to its own file (--output-dir, --name)."),
        QStringLiteral("NAME"));
    const QCommandLineOption column(QStringLiteral("column"),
        QStringLiteral("A column to export; repeat for more, in the order wanted. Default: every column in table order."),
        QStringLiteral("NAME"));
    const QCommandLineOption output(QStringLiteral("output"),
        QStringLiteral("The file to write; \"-\" for standard output. Default: output.txt on the desktop (or in the home folder)."),
        QStringLiteral("FILE"));
    const QCommandLineOption where(QStringLiteral("where"),
        QStringLiteral("Only the rows for which CONDITION holds: SQL you write, added to the query as \" WHERE \" and the text."),
        QStringLiteral("CONDITION"));
    const QCommandLineOption separator(QStringLiteral("separator"),
        QStringLiteral("Text between fields; any length, may be empty. Default: \",\"."), QStringLiteral("TEXT"));
    const QCommandLineOption noHeader(QStringLiteral("no-header"), QStringLiteral("Leave out the first line of column names."));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Server host name or address."), QStringLiteral("HOST"));
    const QCommandLineOption port({QStringLiteral("P"), QStringLiteral("port")}, QStringLiteral("Server port."), QStringLiteral("N"));
    const QCommandLineOption user({QStringLiteral("u"), QStringLiteral("user")}, QStringLiteral("User name."), QStringLiteral("NAME"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
        QStringLiteral("Read the password from the first line of FILE."), QStringLiteral("FILE"));
    const QCommandLineOption database({QStringLiteral("D"), QStringLiteral("database")}, QStringLiteral("Database name."), QStringLiteral("NAME"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("No progress line."));
    // Read from the arguments before the parser sees them (cli/ClientArguments.h);
    // here for the help.
    const QCommandLineOption password({QStringLiteral("p"), QStringLiteral("password")},
        QStringLiteral("Ask for the password on the terminal. --password=VALUE (-pVALUE) gives it, where other "
                       "users of the machine may see it."));
    const QCommandLineOption progress(QStringLiteral("progress"),
        QStringLiteral("The progress line on standard error also when it is not a terminal."));
    QList<QCommandLineOption> options{help, version, table, column, where, output, separator, noHeader, server, port,
                                      user, password, passwordFile, database, quiet, progress};
    options << sourceCommandLineOptions();      // cli/SourceCommandLine.h
    options << formatCommandLineOptions();      // format options: export/FormatCommandLine.h
    options << linkCommandLineOptions();
    options << optionFileCommandLineOptions();  // cli/OptionFiles.h
    p.addOptions(options);

    ParsedCommandLine result;
    const QString usage = QStringLiteral("\nRun \"stavrix-export --help\" for the options.");
    const ClientArguments client = readClientArguments(args, options);
    result.secretArguments = client.secretArguments;
    // The errors of the options added to the clients' ways say what to do
    // in their one line.
    if (!client.error.isEmpty()) {
        result.message = client.error;
        return result;
    }
    if (!p.parse(client.args)) {
        result.message = p.errorText() + usage;
        return result;
    }
    if (p.isSet(help)) {
        result.outcome = ParsedCommandLine::Outcome::Help;
        result.message = p.helpText() + QString::fromUtf8(kHelpTail) + fileTypeHelpText() + linkHelpText();
        return result;
    }
    if (p.isSet(version)) {
        result.outcome = ParsedCommandLine::Outcome::Help;
        result.message = QStringLiteral("stavrix-export ") + QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return result;
    }
    if (!p.positionalArguments().isEmpty()) {
        result.message = QStringLiteral("Unexpected argument: ") + p.positionalArguments().first() + usage;
        return result;
    }
    // Only these ask for no login.
    if (!p.isSet(table) && !p.isSet(QStringLiteral("query")) && !p.isSet(QStringLiteral("query-file")) &&
        !p.isSet(QStringLiteral("all-tables"))) {
        result.message = QStringLiteral("Missing --table NAME.") + usage;
        return result;
    }

    exporter::ExportRequest& r = result.job.request;
    db::ConnectionParams& login = r.connection;
    if (!readLinkOptions(p, login, result.message)) {
        result.message += usage;
        return result;
    }

    // Command line, then option files, then the stored settings.
    db::OptionFileChoice fileChoice;
    if (!readOptionFileChoice(p, args, fileChoice, result.message)) return result;
    const db::OptionFileLogin fromFiles = optionFiles(fileChoice);
    for (const QString& w : fromFiles.warnings) result.job.warnings << QStringLiteral("warning: ") + w;
    auto pick = [&](const QCommandLineOption& o, const QString& fromFile, const char* key, const QString& def) {
        if (p.isSet(o)) return p.value(o);
        return fromFile.isEmpty() ? settings.read(QLatin1String(key), def) : fromFile;
    };
    login.server = pick(server, fromFiles.host, platform::keys::Server, QLatin1String(core::defaults::Server));
    login.user = pick(user, fromFiles.user, platform::keys::User, QString());
    login.database = pick(database, fromFiles.database, platform::keys::Database, QString());
    login.port = pick(port, fromFiles.port != 0 ? QString::number(fromFiles.port) : QString(), platform::keys::Port,
                      QLatin1String(core::defaults::Port));
    if (login.link.socket.isEmpty()) login.link.socket = fromFiles.socket;
    if (login.link.protocol == db::Protocol::Default) login.link.protocol = fromFiles.protocol;
    if (p.isSet(port)) {
        try {
            db::portNumber(login.port);
        } catch (const core::Failure& f) {
            result.message = f.description() + usage;
            return result;
        }
    }
    if (client.password != ClientArguments::Password::NotGiven && p.isSet(passwordFile)) {
        result.message = QStringLiteral("Give the password one way: -p, --password=VALUE or --password-file.");
        return result;
    }
    if (client.password == ClientArguments::Password::Ask) {
        result.job.askPassword = true;
    } else if (client.password == ClientArguments::Password::Given) {
        login.password = client.passwordValue;
        result.job.warnings << QStringLiteral("warning: a password on the command line can be seen by other users of "
                                              "this machine; -p asks for it instead.");
    } else if (p.isSet(passwordFile)) {
        QFile f(p.value(passwordFile));
        if (!f.open(QIODevice::ReadOnly)) {
            result.message = QStringLiteral("Cannot read the password file \"") + f.fileName() + QStringLiteral("\": ") +
                             f.errorString();
            return result;
        }
        QByteArray line = f.readLine();
        while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
        login.password = QString::fromUtf8(line);
    } else if (!fromFiles.password.isEmpty()) {
        login.password = fromFiles.password;
    } else {
        login.password = settings.read(QLatin1String(platform::keys::Password), QString());
    }

    r.separator = p.isSet(separator) ? p.value(separator) : QLatin1String(core::defaults::Separator);
    r.headerLine = !p.isSet(noHeader);
    result.job.quiet = p.isSet(quiet);
    result.job.progress = p.isSet(progress);
    if (!readFormatOptions(p, r.format, result.job.loadData, result.message)) {
        result.message += usage;
        return result;
    }
    // The sources last: a table's file name may hold the database and the
    // format's extension.
    if (!readSources(p, platform::DefaultOutputPath(), r, result.job.listing, result.job.outputFolder,
                     result.message))
        return result;
    if (!checkOutputChoices(r, result.message)) return result;  // export/FormatCommandLine.h
    result.outcome = ParsedCommandLine::Outcome::Run;
    return result;
}

}  // namespace cli
