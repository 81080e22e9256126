#pragma once

#include "export/request/ExportRequest.h"
#include "state/WizardState.h"

namespace state {

// The export the output page's "Finish" runs: the login (with the export's
// long waits), the table, the chosen fields in their order, the file,
// separator, header line and format.
exporter::ExportRequest exportRequest(const WizardState& state);

}  // namespace state
