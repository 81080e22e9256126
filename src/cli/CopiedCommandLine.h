#pragma once

#include "cli/OptionTable.h"
#include "export/request/ExportRequest.h"

#include <QString>

namespace cli {

// The stavrix-export command that runs the export the request describes,
// for a shell: the login without the password (-p asks for it when the
// request has one), the source, the file or folder, the separator, header
// and format, and the link and timeouts where they differ from the tool's
// defaults, each option as the table spells it, in its place. Throws
// core::Failure for a request no command line gives (files of several
// tables that are not in one folder under their default names).
QString commandLineFor(const exporter::ExportRequest& request);

// How the copied command line spells each option for a request: nothing
// where the request leaves it at what the tool does without it.
struct CopiedSpelling {
    using Request = exporter::ExportRequest;
    static void server(const Request& r, CopiedWords& w);
    static void port(const Request& r, CopiedWords& w);
    static void user(const Request& r, CopiedWords& w);
    static void password(const Request& r, CopiedWords& w);
    static void database(const Request& r, CopiedWords& w);
    static void query(const Request& r, CopiedWords& w);
    static void table(const Request& r, CopiedWords& w);
    static void column(const Request& r, CopiedWords& w);
    static void where(const Request& r, CopiedWords& w);
    static void output(const Request& r, CopiedWords& w);
    static void outputDir(const Request& r, CopiedWords& w);
    static void format(const Request& r, CopiedWords& w);
    static void separator(const Request& r, CopiedWords& w);
    static void noHeader(const Request& r, CopiedWords& w);
    static void quote(const Request& r, CopiedWords& w);
    static void null(const Request& r, CopiedWords& w);
    static void lf(const Request& r, CopiedWords& w);
    static void bom(const Request& r, CopiedWords& w);
    static void into(const Request& r, CopiedWords& w);
    static void rowsPerStatement(const Request& r, CopiedWords& w);
    static void binary(const Request& r, CopiedWords& w);
    static void formulaGuard(const Request& r, CopiedWords& w);
    static void outputCompression(const Request& r, CopiedWords& w);
    static void compress(const Request& r, CopiedWords& w);
    static void sslMode(const Request& r, CopiedWords& w);
    static void sslCa(const Request& r, CopiedWords& w);
    static void socket(const Request& r, CopiedWords& w);
    static void protocol(const Request& r, CopiedWords& w);
    static void connectTimeout(const Request& r, CopiedWords& w);
    static void readTimeout(const Request& r, CopiedWords& w);
};

}  // namespace cli
