#pragma once

#include "cli/IncrementalRun.h"
#include "cli/OptionFileChoice.h"
#include "cli/SourceCommandLine.h"
#include "export/output/S3Settings.h"
#include "export/request/ExportRequest.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace platform {
class Settings;
}

namespace cli {

// What one run of stavrix-export is asked to do.
struct ExportCommand {
    exporter::ExportRequest request;  // everything the export reads
    bool quiet = false;
    bool loadData = false;  // print the LOAD DATA statement instead (export/LoadData.h)
    bool againstServer = false;  // --verify: the tables' rows on the server too, with the request's login

    bool progress = false;     // --progress: the progress line also when standard error is no terminal
    bool askPassword = false;  // -p or --password alone: ask on the terminal before connecting
    TableListing listing;      // --all-tables: the items come from the server's list
    QString outputFolder;      // made before the export when missing; empty: none
    exporter::S3Options objectStore;  // for s3:// names
    QStringList warnings;      // to print before anything else, one line each
    std::optional<IncrementalChoice> incremental;  // --incremental: the state around the export
    bool resume = false;  // --resume: a journaled export that goes on from its staging folder
};

struct ParsedCommandLine {
    // Help: print the message (the help, the version, the options the
    // files give or the shell's completion script) and succeed. Tables:
    // print the tables of the job's login for the shell's completion.
    // Verify: check the manifest `message` names.
    enum class Outcome { Run, Help, Tables, Verify, Error } outcome = Outcome::Error;
    ExportCommand job;
    QString message;  // the help or version text, or what is wrong
    // The arguments that hold a password, to hide (cli::hideSecret).
    QList<int> secretArguments;
};

// Reads the options: the command line's, then those the option files that
// `optionFiles` reads give (every option of the table may stand in the
// tool's own group), then the stored settings for the login, which are
// only read. args[0] is the program name. --version names the application
// version of QCoreApplication.
ParsedCommandLine parseExportCommandLine(const QStringList& args, const platform::Settings& settings,
                                         const OptionFileReader& optionFiles = readOptionFileSettings);

}  // namespace cli
