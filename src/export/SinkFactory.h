#pragma once

#include "db/Column.h"
#include "export/ExportRequest.h"
#include "export/Sink.h"

#include <memory>
#include <vector>

namespace exporter {

class OutputFile;

// The sink that writes the request's file type for one item's result, and
// the compressor in front of its file when one is chosen. Throws
// core::Failure when the result cannot be written that way (columns of the
// same name in JSON Lines or SQL, SQL for a query with no table named).
std::unique_ptr<Sink> makeSink(const ExportRequest& request, const ExportItem& item,
                               const std::vector<db::Column>& columns, OutputFile& out);

// The table an SQL file of the item inserts into: the chosen one, or the
// source table; empty for a query without one.
QString sqlTableFor(const ExportRequest& request, const ExportItem& item);

}  // namespace exporter
