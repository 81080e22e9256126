#pragma once

#include "export/request/ExportRequest.h"
#include "export/request/Outcome.h"
#include "platform/FileLock.h"

#include <QString>
#include <QStringList>

namespace cli {

class OptionValues;

// Reads --resume; it goes with one table's split parts in local files,
// with a manifest or without.
// False with `error` when it cannot go with the other options.
bool readResume(const OptionValues& given, const exporter::ExportRequest& request, bool& resume, QString& error);

// One journaled run around the export (--resume): before it, the staging
// folder beside the output is made and locked against another run, its
// journal read, the options compared with the journal's and the kept parts
// checked against their bytes; the request then goes on after the last
// intact one. After it, once the files are in place, the folder goes; a
// run that did not end so keeps it for the next.
class ResumeRun {
public:
    // False with `error` and the exit status to end with. `notes`: lines
    // to print before the export (a kept part that is made again).
    bool begin(exporter::ExportRequest& request, QString& error, int& status, QStringList& notes);
    // The last line to print, if any: how the next run goes on.
    QString finish(const exporter::Outcome& outcome);

private:
    // The staging folder made and locked against another run.
    bool takeFolder(const exporter::ExportRequest& request, QString& error);

    platform::FileLock lock_;
    QString folder_;
};

}  // namespace cli
