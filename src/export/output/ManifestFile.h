#pragma once

#include "export/output/Manifest.h"
#include "export/output/OutputTarget.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <stop_token>
#include <vector>

namespace exporter {

// The manifest as JSON: keys in a fixed (alphabetical) order, times in UTC
// ISO 8601, an absent snapshot or range as null.
QByteArray manifestJson(const Manifest& manifest);

// The path of `name` (manifest.json, _SUCCESS) in the manifest's folder,
// local or in a bucket.
QString manifestPath(const QString& folder, const char* name);

// manifest.json and an empty _SUCCESS in the manifest's folder, written and
// finished: to be committed after every file of the export, in this
// order, so the marker is the last thing a reader sees appear.
std::vector<std::unique_ptr<OutputTarget>> manifestTargets(const Manifest& manifest, const TargetOpener& opener,
                                                           std::stop_token stop);

// Removes an earlier export's _SUCCESS from `folder` before any of its files
// is replaced: no reader takes a half-replaced folder for a whole one.
// None there is fine; throws core::Failure when one cannot go.
void removeSuccessMarker(const QString& folder);

}  // namespace exporter
