#pragma once

#include "cli/OptionValues.h"
#include "export/output/S3Settings.h"

#include <QString>

namespace cli {

// Reads --s3-endpoint, --s3-region, --s3-path-style and --s3-ca. False,
// with the reason in `error`, for a value that cannot work.
bool readStoreOptions(const OptionValues& given, exporter::S3Options& store, QString& error);

}  // namespace cli
