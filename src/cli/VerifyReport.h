#pragma once

#include "export/engine/ManifestCheck.h"

#include <QStringList>

namespace cli {

// What --verify prints of a manifest's check, one line each (without the
// tool's prefix), and its exit status: 0 when every file holds what the
// manifest lists, 1 for any fault, 2 when there is no manifest to check
// or, with --against-server, no figures of the server's to compare.
struct VerifyReport {
    QStringList lines;
    int status = 0;
};

VerifyReport verifyReport(const exporter::ManifestCheck& check);

}  // namespace cli
