#pragma once

#include "db/Column.h"
#include "export/ExportRequest.h"
#include "export/Sink.h"

#include <memory>
#include <vector>

namespace exporter {

class OutputFile;

// The sink that writes the request's file type for a result's columns.
std::unique_ptr<Sink> makeSink(const ExportRequest& request, const std::vector<db::Column>& columns, OutputFile& out);

}  // namespace exporter
