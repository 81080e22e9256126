#pragma once

#include "cli/OptionValues.h"
#include "export/request/ExportRequest.h"

#include <QString>

namespace cli {

// Reads how each table's rows are spread: --jobs, --split-rows,
// --split-bytes and --shard, into the request whose sources are read
// already. False, with a one-line usage error naming the option in `error`,
// for a value not understood, standard output with parts or shards (one
// stream cannot be several files), --shard with a query (shards are ranges
// of a table's key), and a {part} or {shard} in a name that nothing fills.
bool readSpreadOptions(const OptionValues& given, exporter::ExportRequest& request, QString& error);

// "64M" as bytes: a whole number, with K, M or G for 1024, 1024^2 or
// 1024^3; -1 for a size past 8 EiB, which no count of bytes holds; 0 for
// anything else.
long long sizeInBytes(const QString& text);

}  // namespace cli
