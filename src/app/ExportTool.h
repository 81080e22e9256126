#pragma once

#include "export/output/OutputTarget.h"
#include "export/output/S3Settings.h"
#include "export/request/FormatOptions.h"

#include <functional>
#include <memory>

namespace app {

// What stavrix-export is run with besides its arguments: where its files go
// and the files' tuning. The program runs with the defaults; a test build
// of it chooses others (the hidden-name path of temporary files, smaller
// sheets and row groups).
struct ToolSetup {
    // The destinations for the object store the command line chose; null:
    // the program's own.
    std::function<std::shared_ptr<const exporter::TargetOpener>(const exporter::S3Options&)> targets;
    exporter::FormatOptions::Tuning tuning;
};

// The whole of stavrix-export: its exit status.
int runExportTool(int argc, char** argv, const ToolSetup& setup = {});

}  // namespace app
