#pragma once

#include <QString>
#include <QStringList>

namespace exporter {

// How the files of an export stand against the manifest written with them.
struct ManifestCheck {
    enum class Result {
        Whole,     // every file listed is there as listed, nothing else of its names, and the marker
        Faulty,    // `faults` says what is not
        Unusable,  // no manifest, or none this version reads: `faults` holds the one reason
    };
    Result result = Result::Whole;
    QStringList faults;  // one sentence each
    QString manifest;    // the manifest's path
    int files = 0;       // files it lists
};

// Checks the manifest at `path` (manifest.json or its folder): every file
// it lists is there with its size and SHA-256, no file of the export's
// names is there that it does not list, and the marker that the export
// ended is beside it.
ManifestCheck checkManifest(const QString& path);

}  // namespace exporter
