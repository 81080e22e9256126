#pragma once

#include "export/engine/LoadData.h"

#include <QString>
#include <QStringList>

namespace cli {

// --load-data's checks, in the tool's words.
// Why LOAD DATA cannot read the file these choices write at all, or empty
// when it can.
QString loadDataRefusal(const exporter::ExportRequest& request);

// What a load of the file would not bring back exactly, one sentence each;
// empty when every value comes back as it was.
QStringList loadDataLosses(const exporter::ExportRequest& request, const exporter::ResultColumns& columns);

}  // namespace cli
