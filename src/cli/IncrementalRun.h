#pragma once

#include "export/engine/RunState.h"
#include "export/request/ExportRequest.h"
#include "export/request/Outcome.h"
#include "platform/FileLock.h"

#include <QString>

#include <optional>

namespace cli {

class OptionValues;

// --incremental COLUMN and --state FILE.
struct IncrementalChoice {
    QString column;
    QString stateFile;
};

// Reads them; they follow one table into a file. False with `error` when
// they cannot go with the other options.
bool readIncremental(const OptionValues& given, const exporter::ExportRequest& request,
                     std::optional<IncrementalChoice>& choice, QString& error);

// One incremental run around the export: before it, the state file is
// locked against another run and read, and the request asks for the rows
// after the last run's bound into this run's own file; after it, once the
// files are in place, the state moves on to the new bound. A failed or
// stopped run leaves the state as it was, so the next run reads its rows.
class IncrementalRun {
public:
    // False with `error` and the exit status to end with.
    bool begin(const IncrementalChoice& choice, exporter::ExportRequest& request, QString& error, int& status);
    bool finish(const exporter::Outcome& outcome, QString& error);

private:
    platform::FileLock lock_;
    QString path_;
    exporter::RunState state_;
};

}  // namespace cli
