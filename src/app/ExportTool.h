#pragma once

#include "export/output/OutputTarget.h"
#include "export/request/FormatOptions.h"

#include <memory>

namespace app {

// What stavrix-export is run with besides its arguments: where its files go
// and the files' tuning. The program runs with the defaults; a test build
// of it chooses others (the hidden-name path of temporary files, smaller
// sheets and row groups).
struct ToolSetup {
    std::shared_ptr<const exporter::TargetOpener> targets;  // null: the program's own destinations
    exporter::FormatOptions::Tuning tuning;
};

// The whole of stavrix-export: its exit status.
int runExportTool(int argc, char** argv, const ToolSetup& setup = {});

}  // namespace app
