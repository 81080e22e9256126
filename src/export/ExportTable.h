#pragma once

#include "export/ExportPage.h"
#include "export/ExportRequest.h"
#include "shell/FailureReporter.h"
#include "shell/WizardState.h"

#include <QString>

namespace exporter {

// The statement that reads every row of the chosen columns.
QString ExportQuery(const shell::WizardState& state);

// The wizard state's login, table, file, separator and header flag into a
// request (its column list is SQL already: see ExportJob).
void takeWizardState(ExportRequest& request, const shell::WizardState& state);

// The Finish button's whole run over an ExportJob (export/ExportJob.h):
// with the button already reading "Exit" the program ends instead;
// otherwise the busy pointer, the job with the wizard state's login, table,
// column list, file, separator and header flag, and then "Exit" and the
// default pointer. Failures are reported step by step through the
// reporter, never returned. The job takes the request's link options,
// timeouts and format; the wizard's are the defaults.
void ExportTable(const shell::WizardState& state, shell::FailureReporter& reporter, ExportPage& page,
                 shell::ProgramEnd& programEnd, const ExportRequest& request = ExportRequest());

}  // namespace exporter
