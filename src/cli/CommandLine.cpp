#include "cli/CommandLine.h"

#include "cli/ClientArguments.h"
#include "cli/Completion.h"
#include "cli/FormatCommandLine.h"
#include "cli/HelpText.h"
#include "cli/LinkCommandLine.h"
#include "cli/LoginCommandLine.h"
#include "cli/OptionValues.h"
#include "cli/PartitionCommandLine.h"
#include "cli/ResumeRun.h"
#include "cli/SpreadCommandLine.h"
#include "cli/StoreCommandLine.h"
#include "cli/Suggestion.h"
#include "export/output/InPlaceTarget.h"
#include "export/output/S3Location.h"
#include "platform/DesktopFolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <optional>

namespace cli {
namespace {

const QString kUsage = QStringLiteral("\nRun \"stavrix-export --help\" for the options.");

// The question --help, --version or --print-defaults asks, answered.
ParsedCommandLine answer(const QString& text) {
    ParsedCommandLine result;
    result.outcome = ParsedCommandLine::Outcome::Help;
    result.message = text;
    return result;
}

// A server that does not answer within this many seconds leaves the
// shell's completion empty rather than keeping the user waiting.
constexpr int kCompletionTimeout = 2;

ParsedCommandLine refuse(const QString& message, const QList<int>& secrets = {}) {
    ParsedCommandLine result;
    result.message = message;
    result.secretArguments = secrets;
    return result;
}

// An option the parser does not know, as it was typed (with its dashes),
// and the one meant when one is close.
QString unknownOptionText(const QString& name, const QStringList& args) {
    QString typed = QStringLiteral("--") + name;
    for (const QString& a : args.mid(1)) {
        if (a == QLatin1String("--")) break;
        const QString bare = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1).section(QLatin1Char('='), 0, 0);
        if (a.startsWith(QLatin1Char('-')) && bare == name) {
            typed = a.section(QLatin1Char('='), 0, 0);
            break;
        }
    }
    QStringList names;
    for (const OptionSpec& o : optionTable())
        if (!o.hidden()) names << o.longName();
    const QString meant = closestTo(name, names);
    return QStringLiteral("Unknown option ") + typed +
           (meant.isEmpty() ? QStringLiteral(".") : QStringLiteral("; did you mean --") + meant + QLatin1Char('?'));
}

// --complete-tables: the login the words typed so far give, never asked
// for, and quick to give up on a server that does not answer.
ParsedCommandLine tablesToComplete(const OptionValues& given, const ClientArguments& client,
                                   const OptionFileSettings& files, const platform::Settings& settings) {
    ParsedCommandLine result;
    if (!readLinkOptions(given, result.job.request.connection, result.message) ||
        !readLogin(given, client, files.login, settings, result.job, result.message, kUsage))
        return result;
    result.job.request.connection.connectTimeout = kCompletionTimeout;
    result.job.request.connection.readTimeout = kCompletionTimeout;
    result.outcome = ParsedCommandLine::Outcome::Tables;
    return result;
}

// What every export reads besides where its rows come from.
bool readChoices(const OptionValues& given, ExportCommand& job, QString& error) {
    exporter::ExportRequest& r = job.request;
    r.separator = given.isSet(Opt::Separator) ? given.value(Opt::Separator) : defaultSeparator(given);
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
           checkOutputChoices(r, error) && readSpreadOptions(given, r, error) &&
           readPartitionOptions(given, r, error) &&
           readIncremental(given, r, job.incremental, error) && readResume(given, r, job.resume, error) &&
           readStoreOptions(given, job.objectStore, error);
}

// --verify PATH: the manifest's path in the message; with --against-server
// the login to ask the server with.
ParsedCommandLine verification(const OptionValues& given, const ClientArguments& client,
                               const OptionFileSettings& files, const platform::Settings& settings,
                               ParsedCommandLine& result) {
    if (given.isSet(Opt::AgainstServer)) {
        if (!readLinkOptions(given, result.job.request.connection, result.message)) {
            result.message += kUsage;
            return result;
        }
        if (!readLogin(given, client, files.login, settings, result.job, result.message, kUsage)) return result;
        result.job.againstServer = true;
    }
    // A dataset in a bucket is read with the options that reach it.
    if (!readStoreOptions(given, result.job.objectStore, result.message)) {
        result.message += kUsage;
        return result;
    }
    result.outcome = ParsedCommandLine::Outcome::Verify;
    result.message = given.value(Opt::Verify);
    return result;
}

// Whether the files get a manifest unasked: a partitioned dataset, and
// several objects in a bucket, which a reader cannot see change in one step.
bool manifestByDefault(const OptionValues& given, const exporter::ExportRequest& request) {
    if (request.partitioning.active()) return true;
    // --all-tables names its tables only once connected: its folder says.
    if (given.isSet(Opt::OutputDir)) return exporter::S3Location::isUrl(given.value(Opt::OutputDir));
    return request.spread.splits() &&
           std::any_of(request.items.begin(), request.items.end(),
                       [](const exporter::ExportItem& item) { return exporter::S3Location::isUrl(item.outputPath); });
}

// --manifest: the files' manifest, with the tool and the command that
// asked for it, less its passwords.
bool readManifestChoice(const OptionValues& given, const QStringList& args, const QList<int>& secrets,
                        exporter::ExportRequest& request, QString& error) {
    if (given.isSet(Opt::Manifest) && given.isSet(Opt::NoManifest)) {
        error = QStringLiteral("--manifest and --no-manifest ask for opposites; give one.") + kUsage;
        return false;
    }
    if (given.isSet(Opt::NoManifest) || (!given.isSet(Opt::Manifest) && !manifestByDefault(given, request))) return true;
    for (const exporter::ExportItem& item : request.items) {
        if (exporter::isStandardOutput(item.outputPath)) {
            error = QStringLiteral("--manifest lists files, and standard output is none; give --output FILE.") + kUsage;
            return false;
        }
    }
    QStringList words{QStringLiteral("stavrix-export")};
    for (qsizetype i = 1; i < args.size(); ++i)
        if (!secrets.contains(int(i))) words << shellQuote(args[i]);
    request.manifest = {true, QStringLiteral("stavrix-export ") + QCoreApplication::applicationVersion(),
                        words.join(QLatin1Char(' '))};
    return true;
}

// --help, --shell-completion and --version: answered before any file is read.
std::optional<ParsedCommandLine> questionAnswered(const OptionValues& given) {
    if (given.isSet(Opt::Help)) return answer(exportHelpText());
    if (given.isSet(Opt::ShellCompletion)) {
        QString script;
        if (!completionScript(given.value(Opt::ShellCompletion), script)) return refuse(script + kUsage);
        return answer(script);
    }
    if (given.isSet(Opt::Version))
        return answer(QStringLiteral("stavrix-export ") + QCoreApplication::applicationVersion() + QLatin1Char('\n'));
    return std::nullopt;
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
    if (!p.parse(client.args)) {
        const QStringList unknown = p.unknownOptionNames();
        return refuse((unknown.isEmpty() ? p.errorText() : unknownOptionText(unknown.first(), client.args)) + kUsage,
                      client.secretArguments);
    }
    OptionValues given = OptionValues::fromParser(p);
    if (std::optional<ParsedCommandLine> said = questionAnswered(given)) return *said;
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
    if (given.isSet(Opt::CompleteTables)) return tablesToComplete(given, client, files, settings);
    if (given.isSet(Opt::Verify)) return verification(given, client, files, settings, result);
    if (given.isSet(Opt::AgainstServer)) {
        result.message = QStringLiteral("--against-server goes with --verify PATH.") + kUsage;
        return result;
    }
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
        !readChoices(given, result.job, result.message) ||
        !readManifestChoice(given, args, client.secretArguments, result.job.request, result.message))
        return result;
    result.outcome = ParsedCommandLine::Outcome::Run;
    return result;
}

}  // namespace cli
