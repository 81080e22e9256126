#pragma once

#include "cli/OptionValues.h"
#include "export/request/ExportRequest.h"

#include <QString>

namespace cli {

// Tables the server lists when the export starts (--all-tables), written
// each to its own file in a folder.
struct TableListing {
    bool all = false;
    bool views = false;  // --include-views
    QString nameTemplate;
};

// Reads where the rows come from and where they go into the request's
// items: --table (repeatable), --column, --where and --output, --query,
// --query-file (UTF-8, or refused), --all-tables, --include-views,
// --output-dir and --name; `defaultOutput` is the file of a
// single table or query when --output is not given. With more than one
// table, or --output-dir or --name, each table has a file named by the
// template in the folder; with --all-tables the items wait for the
// listing. The request's format and login must be read already: the
// database names files, the format their extension. False, with the usage
// error in `error`.
bool readSources(const OptionValues& given, const QString& defaultOutput, exporter::ExportRequest& request,
                 TableListing& listing, QString& outputFolder, QString& error);

// --all-tables: lists the tables on the server and gives each its file in
// the folder. Returns the exit status to end with, 0 to go on: 1 when the
// server could not be asked, 2 for a database without tables or names that
// cannot be files; `error` says why.
int listTables(exporter::ExportRequest& request, const TableListing& listing, const QString& outputFolder,
               QString& error);

// Creates the output folder where there is none yet. False, with the
// reason in `error`, when it cannot be made or is not a folder.
bool prepareOutputFolder(const QString& folder, QString& error);

}  // namespace cli
