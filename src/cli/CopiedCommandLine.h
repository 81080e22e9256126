#pragma once

#include "export/ExportRequest.h"

#include <QString>

namespace cli {

// A word as the shell reads it back unchanged: as it is when it holds only
// characters no shell treats specially, otherwise between single quotes
// (a quote inside as '\'').
QString shellQuote(const QString& word);

// The stavrix-export command that runs the export the request describes,
// for a shell: the login without the password (-p asks for it when the
// request has one), the source, the file or folder, the separator, header
// and format, and the link and timeouts where they differ from the tool's
// defaults. Throws core::Failure for a request no command line gives
// (files of several tables that are not in one folder under their
// default names).
QString commandLineFor(const exporter::ExportRequest& request);

}  // namespace cli
