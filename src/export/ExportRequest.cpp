/*
 * Copies the wizard state's login fields, table, output path, separator and header flag into a
 * request, leaving its columns, condition, format, link and timeouts untouched.
 */
#include "export/ExportRequest.h"

#include "state/WizardState.h"

namespace exporter {

void takeWizardState(ExportRequest& request, const state::WizardState& state) {
    request.server = state.Server;
    request.user = state.User;
    request.password = state.Password;
    request.database = state.Database;
    request.port = state.Port;
    request.table = state.TableName;
    request.outputPath = state.OutputPath;
    request.separator = state.Separator;
    request.headerLine = state.HeaderLine;
}

}  // namespace exporter
