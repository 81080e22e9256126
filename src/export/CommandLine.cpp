/*
 * Parses the export tool's arguments into a ParsedCommandLine that carries a usage message, the
 * help text, or a job whose wizard state joins the options with the stored settings. Parsing stops
 * at the first problem and returns with the message set and the outcome untouched; only a full
 * pass sets Outcome::Run. Link options are read before the login values and format options last.
 * The file also holds the reporter that counts step failures and prints them, and the progress
 * line that writes over itself with carriage returns.
 */
#include "export/CommandLine.h"

#include "db/Identifier.h"
#include "export/FormatCommandLine.h"
#include "export/LinkCommandLine.h"
#include "shell/DesktopFolder.h"
#include "shell/Settings.h"

#include <QCommandLineParser>
#include <QFile>

namespace exporter {
namespace {

// Appended after the generated option list in --help, ahead of the link options' help.
const char* const kHelpTail = R"(
Writes every row of the chosen columns of one table to a delimited text file:
an optional first line of column names, then one line per row, the values as
the server gives them joined by the separator, each line ended by CR LF.
The old output file is replaced only when the new one is complete.

Login details not given default to those the Stavrix wizard stored last
(~/.config/Tolvane/Stavrix.ini); this tool never changes them. The password
comes from the stored settings or from the first line of --password-file,
never from the command line.

Exit status: 0 when every step succeeded, 1 when a step failed (each failure
is printed on standard error), 2 for a usage error.
)";

}  // namespace

ParsedCommandLine parseExportCommandLine(const QStringList& args, const shell::Settings& settings) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Export one MySQL or MariaDB table to a delimited text file."));
    // Lets single-dash words such as -table be read as --table.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption table(QStringLiteral("table"), QStringLiteral("The table to export (required)."), QStringLiteral("NAME"));
    const QCommandLineOption column(QStringLiteral("column"),
        QStringLiteral("A column to export; repeat for more, in the order wanted. Default: every column in table order."),
        QStringLiteral("NAME"));
    const QCommandLineOption output(QStringLiteral("output"),
        QStringLiteral("The file to write. Default: output.txt on the desktop (or in the home folder)."), QStringLiteral("FILE"));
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
    p.addOptions({help, table, column, output, separator, noHeader, server, port, user, passwordFile, database, quiet});
    p.addOptions(formatCommandLineOptions());  // format options: export/FormatCommandLine.h
    p.addOptions(linkCommandLineOptions());

    ParsedCommandLine result;
    const QString usage = QStringLiteral("\nRun \"stavrix-export --help\" for the options.");
    // Unknown options and missing values fail here, with Qt's error text and a pointer to --help.
    if (!p.parse(args)) {
        result.message = p.errorText() + usage;
        return result;
    }
    // Checked before the required options, so --help works without --table.
    if (p.isSet(help)) {
        result.outcome = ParsedCommandLine::Outcome::Help;
        result.message = p.helpText() + QString::fromUtf8(kHelpTail) + linkHelpText();
        return result;
    }
    if (!p.positionalArguments().isEmpty()) {
        result.message = QStringLiteral("Unexpected argument: %1").arg(p.positionalArguments().first()) + usage;
        return result;
    }
    if (!p.isSet(table) || p.value(table).isEmpty()) {
        result.message = QStringLiteral("Missing --table NAME.") + usage;
        return result;
    }

    // A failure leaves the link options' own message, to which the usage hint is added.
    if (!readLinkOptions(p, result.job.request, result.message)) {
        result.message += usage;
        return result;
    }

    shell::WizardState& s = result.job.state;
    // An option given on the command line wins even when empty; otherwise the stored setting under
    // key, else def.
    auto pick = [&](const QCommandLineOption& o, const char* key, const QString& def) {
        return p.isSet(o) ? p.value(o) : settings.read(QLatin1String(key), def);
    };
    s.Server = pick(server, shell::keys::Server, QStringLiteral("localhost"));
    s.User = pick(user, shell::keys::User, QString());
    s.Database = pick(database, shell::keys::Database, QString());
    s.Port = pick(port, shell::keys::Port, QStringLiteral("3306"));
    if (p.isSet(passwordFile)) {
        QFile f(p.value(passwordFile));
        if (!f.open(QIODevice::ReadOnly)) {
            result.message = QStringLiteral("Cannot read the password file \"%1\": %2").arg(f.fileName(), f.errorString());
            return result;
        }
        // Only the first line counts, and the loop strips any run of trailing CR and LF, so both
        // line-end styles work; an empty file gives an empty password.
        QByteArray line = f.readLine();
        while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
        s.Password = QString::fromUtf8(line);
    } else {
        s.Password = settings.read(QLatin1String(shell::keys::Password), QString());
    }

    s.TableName = p.value(table);
    QStringList quoted;
    // Each name is quoted as an identifier, keeping the order given; with no --column the list is
    // *, every column in table order.
    for (const QString& c : p.values(column)) quoted << db::quoteIdentifier(c);
    s.ColumnList = quoted.isEmpty() ? QStringLiteral("*") : quoted.join(QStringLiteral(", "));
    // Each of these falls back to a fixed default rather than the stored settings.
    s.OutputPath = p.isSet(output) ? p.value(output) : shell::DefaultOutputPath();
    s.Separator = p.isSet(separator) ? p.value(separator) : QStringLiteral(",");
    s.HeaderLine = !p.isSet(noHeader);
    result.job.quiet = p.isSet(quiet);
    // Format options: export/FormatCommandLine.h.
    result.job.columns = p.values(column);
    // A failure here returns the format options' own message with the usage hint, the outcome left
    // untouched as with every earlier failure.
    if (!readFormatOptions(p, result.job.format, result.job.loadData, result.message)) {
        result.message += usage;
        return result;
    }
    result.outcome = ParsedCommandLine::Outcome::Run;
    return result;
}

// Each call adds to failures_; the description is collapsed onto one line by simplified() and
// printed in the local 8-bit encoding with its step number. The second argument is not used.
void StreamReporter::report(const QString& description, const QString&, int step) {
    ++failures_;
    QString text = description.simplified();
    std::fprintf(stream_, "stavrix-export: %s (step %d)\n", text.toLocal8Bit().constData(), step);
    std::fflush(stream_);
}

// The leading CR returns to the start of the line so each call overwrites the last; an estimate of
// 0 or less prints the form without a total.
void ProgressLine::showProgress(long long rows, long long estimate) {
    if (!enabled_) return;
    if (estimate > 0)
        std::fprintf(stream_, "\r%lld of about %lld rows written ", rows, estimate);
    else
        std::fprintf(stream_, "\r%lld rows written ", rows);
    std::fflush(stream_);
    // Records that the cursor is left mid-line, for resetProgress.
    shown_ = true;
}

void ProgressLine::resetProgress() {
    // Ends the progress line only if one was written, so later output starts on a fresh line.
    if (shown_) std::fputc('\n', stream_);
    shown_ = false;
}

}  // namespace exporter
