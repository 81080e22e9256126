#pragma once

#include "cli/OptionValues.h"
#include "export/request/ExportRequest.h"

#include <QString>

namespace cli {

// Reads --partition-by into the request whose sources, format and spread
// are read already: the one table's item then names the dataset's folder
// (--output-dir). False, with a one-line usage error in `error`, for a list
// of names not understood, a column not among --column's, a file type
// without a partitioned form (xlsx, sql), and what a dataset cannot go
// with: --output, a query, several tables, parts, shards, several
// connections, --incremental and --load-data.
bool readPartitionOptions(const OptionValues& given, exporter::ExportRequest& request, QString& error);

}  // namespace cli
