#pragma once

#include "export/ExportRequest.h"
#include "export/OutputPage.h"
#include "shell/FailureReporter.h"
#include "shell/WizardState.h"

#include <QString>

namespace exporter {

// The statement that reads every row of the chosen columns.
QString ExportQuery(const shell::WizardState& state);

// Writes every row of the chosen columns of the chosen table to the output
// file: an optional header line of column names, then one line per row,
// fields joined by the separator, each line ended by CR LF; other format
// options change how values and lines are written. Failures are
// reported step by step through the reporter, never returned. With the
// button already reading "Exit" the program ends instead. The connection
// takes the request's link options and timeouts; the wizard's are the
// defaults.
void ExportTable(const shell::WizardState& state, shell::FailureReporter& reporter, OutputPage& page,
                 shell::ProgramEnd& programEnd, const ExportRequest& request = ExportRequest());

}  // namespace exporter
