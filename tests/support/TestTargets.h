#pragma once

#include "export/output/Targets.h"

#include <QtGlobal>

#include <memory>

// The destinations the tests export to: the program's own, on the path of
// temporary files with a hidden name when STAVRIX_NAMED_TEMP_FILES=1 (which
// file systems without unnamed files take), so that what holds of every file
// is seen to hold there too on any file system.
inline bool namedTemporaryFiles() { return qEnvironmentVariableIntValue("STAVRIX_NAMED_TEMP_FILES") == 1; }

inline std::shared_ptr<const exporter::TargetOpener> testTargets(exporter::S3Options store = {}) {
    return std::make_shared<exporter::Targets>(exporter::LocalFileTarget::Options{namedTemporaryFiles()},
                                               std::move(store));
}
