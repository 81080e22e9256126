#pragma once

#include "export/ExportRequest.h"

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
};

struct ParsedCommandLine {
    // Help: print the message (the help or the version) and succeed.
    enum class Outcome { Run, Help, Error } outcome = Outcome::Error;
    ExportCommand job;
    QString message;  // the help or version text, or what is wrong
};

// Reads the options; login details not given default to the stored
// settings, which are only read. args[0] is the program name. --version
// names the application version of QCoreApplication.
ParsedCommandLine parseExportCommandLine(const QStringList& args, const platform::Settings& settings);

}  // namespace cli
