#include "cli/CommandLine.h"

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
Writes every row of the chosen columns of one table to a delimited text file:
an optional first line of column names, then one line per row, the values as
the server gives them joined by the separator, each line ended by CR LF.
The old output file is replaced only when the new one is complete.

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

Login details not given default to those the Stavrix wizard stored last
(~/.config/Tolvane/Stavrix.ini); this tool never changes them. The password
comes from the stored settings or from the first line of --password-file,
never from the command line.

Exit status: 0 when every step succeeded, 1 when a step failed (the failure
is printed on standard error as one line), 2 for a usage error,
130, 143 or 129 when cancelled by SIGINT, SIGTERM or SIGHUP (128 and the
signal's number), 141 when the program reading the output went away (as
with "| head").
)";

}  // namespace

ParsedCommandLine parseExportCommandLine(const QStringList& args, const platform::Settings& settings) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Export one MySQL or MariaDB table to a delimited text file."));
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version."));
    const QCommandLineOption table(QStringLiteral("table"), QStringLiteral("The table to export (required)."), QStringLiteral("NAME"));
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
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Server port."), QStringLiteral("N"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("User name."), QStringLiteral("NAME"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
        QStringLiteral("Read the password from the first line of FILE."), QStringLiteral("FILE"));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Database name."), QStringLiteral("NAME"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("No progress line."));
    p.addOptions({help, version, table, column, where, output, separator, noHeader, server, port, user, passwordFile, database, quiet});
    p.addOptions(formatCommandLineOptions());  // format options: export/FormatCommandLine.h
    p.addOptions(linkCommandLineOptions());

    ParsedCommandLine result;
    const QString usage = QStringLiteral("\nRun \"stavrix-export --help\" for the options.");
    if (!p.parse(args)) {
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
    if (!p.isSet(table) || p.value(table).isEmpty()) {
        result.message = QStringLiteral("Missing --table NAME.") + usage;
        return result;
    }

    exporter::ExportRequest& r = result.job.request;
    db::ConnectionParams& login = r.connection;
    if (!readLinkOptions(p, login, result.message)) {
        result.message += usage;
        return result;
    }

    auto pick = [&](const QCommandLineOption& o, const char* key, const QString& def) {
        return p.isSet(o) ? p.value(o) : settings.read(QLatin1String(key), def);
    };
    login.server = pick(server, platform::keys::Server, QLatin1String(core::defaults::Server));
    login.user = pick(user, platform::keys::User, QString());
    login.database = pick(database, platform::keys::Database, QString());
    login.port = pick(port, platform::keys::Port, QLatin1String(core::defaults::Port));
    if (p.isSet(port)) {
        try {
            db::portNumber(login.port);
        } catch (const core::Failure& f) {
            result.message = f.description() + usage;
            return result;
        }
    }
    if (p.isSet(passwordFile)) {
        QFile f(p.value(passwordFile));
        if (!f.open(QIODevice::ReadOnly)) {
            result.message = QStringLiteral("Cannot read the password file \"") + f.fileName() + QStringLiteral("\": ") +
                             f.errorString();
            return result;
        }
        QByteArray line = f.readLine();
        while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
        login.password = QString::fromUtf8(line);
    } else {
        login.password = settings.read(QLatin1String(platform::keys::Password), QString());
    }

    r.items.push_back({exporter::TableSource{p.value(table), p.values(column), p.value(where)},
                       p.isSet(output) ? p.value(output) : platform::DefaultOutputPath()});
    r.separator = p.isSet(separator) ? p.value(separator) : QLatin1String(core::defaults::Separator);
    r.headerLine = !p.isSet(noHeader);
    result.job.quiet = p.isSet(quiet);
    if (!readFormatOptions(p, r.format, result.job.loadData, result.message)) {
        result.message += usage;
        return result;
    }
    if (!checkOutputChoices(r, result.message)) return result;  // export/FormatCommandLine.h
    result.outcome = ParsedCommandLine::Outcome::Run;
    return result;
}

}  // namespace cli
