#pragma once

#include "db/ConnectionParams.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stop_token>

namespace exporter {

class TargetOpener;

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
    QStringList tables;  // those whose rows on the server are still those exported
    QByteArray text;     // the manifest as read
    // Those a resumed export read in several runs: their manifest keeps no
    // figures of the server's to compare, and how many snapshots it names.
    QStringList uncompared;
    int snapshots = 0;
};

// Checks the manifest at `path` (manifest.json or its folder): every file
// it lists is there with its size and SHA-256, no file of the export's
// names is there that it does not list, and the marker that the export
// ended is beside it.
ManifestCheck checkManifest(const QString& path);
// The same of a manifest in a bucket (s3://bucket/prefix/ or its
// manifest.json), its objects listed and read through `store` one at a
// time. Throws core::Failure when the store cannot be asked.
ManifestCheck checkManifest(const QString& url, const TargetOpener& store, std::stop_token stop);

}  // namespace exporter

namespace exporter {

// After checkManifest, with a login: each table's rows on the server now
// (counted, and summed as the export summed them in its snapshot) against
// what the manifest kept, a fault for each that differs; a resumed
// export's tables, which have no such figures, are named in `uncompared`
// and need no connection. Only statements
// of the form the export writes are run, each prepared first and all in
// one read-only transaction. Throws core::Failure when the server cannot
// be asked.
void checkAgainstServer(ManifestCheck& check, const db::ConnectionParams& login);

}  // namespace exporter
