#pragma once

#include "db/ConnectionParams.h"
#include "export/ExportRequest.h"
#include "state/WizardState.h"

namespace state {

// The login the wizard connects with for its pages' short work (test,
// listing, preview): the five login fields as they stand.
db::ConnectionParams pageLogin(const WizardState& state);

// The export the output page's "Finish" runs: the login (with the export's
// long waits), the table, the chosen fields of ColumnList in their order,
// the file, separator, header line and format. Throws core::Failure when
// ColumnList is not a list the field page made.
exporter::ExportRequest exportRequest(const WizardState& state);

}  // namespace state
