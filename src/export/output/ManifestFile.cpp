/*
 * Turns an export's Manifest into indented JSON and writes it, followed by an empty success
 * marker, through targets that a TargetOpener supplies. Helpers in the anonymous namespace each
 * convert one part of the manifest into JSON values, with absent optionals written as null:
 * ranges, binlog snapshots, sources with their columns and server counts, and files with typed
 * partition values. manifestJson puts these parts under one root object. manifestTargets writes
 * the manifest first and the marker second, finishing and parking each one, and returns both still
 * uncommitted. removeSuccessMarker deletes a marker left in a local folder by an earlier run.
 */
#include "export/output/ManifestFile.h"

#include "export/output/Descriptor.h"
#include "export/output/S3Location.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <unistd.h>

namespace exporter {
namespace {

QString utcText(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

// An absent list becomes null, but a present empty list becomes [], so "no bound" and "empty
// bound" stay distinct.
QJsonValue orNull(const std::optional<QStringList>& values) {
    return values ? QJsonValue(QJsonArray::fromStringList(*values)) : QJsonValue(QJsonValue::Null);
}

// The key is always an array; after and up_to are null for an open end, so a range starting at the
// table's first row has after null.
QJsonValue rangeJson(const std::optional<ManifestRange>& range) {
    if (!range) return QJsonValue::Null;
    return QJsonObject{{"key", QJsonArray::fromStringList(range->key)},
                       {"after", orNull(range->after)},
                       {"up_to", orNull(range->upTo)}};
}

QJsonValue snapshotJson(const std::optional<BinlogPosition>& snapshot) {
    if (!snapshot) return QJsonValue::Null;
    // The position is stored as a double because QJsonValue has no unsigned 64-bit type; it stays
    // exact up to 2^53.
    return QJsonObject{{"binlog_file", snapshot->file}, {"binlog_position", double(snapshot->position)}};
}

QJsonArray snapshotsJson(const std::vector<ManifestSnapshot>& snapshots) {
    QJsonArray all;
    for (const ManifestSnapshot& s : snapshots) {
        // Reuses snapshotJson and flattens its two keys into each entry, so a run without a binlog
        // position still lists its start time, with both binlog fields null.
        const QJsonValue binlog = snapshotJson(s.binlog);
        all << QJsonObject{{"started", utcText(s.started)},
                           {"binlog_file", binlog.isNull() ? QJsonValue::Null : binlog["binlog_file"]},
                           {"binlog_position", binlog.isNull() ? QJsonValue::Null : binlog["binlog_position"]}};
    }
    return all;
}

// Integer and Float values become JSON numbers only when their text parses. Any other kind, or
// text that fails to parse, is kept as the raw string. For example, Integer "42" gives 42, while
// Integer "18446744073709551615" overflows toLongLong and stays a string.
QJsonValue typedValue(const PartitionValue& v) {
    if (!v.value) return QJsonValue::Null;
    bool ok = false;
    if (v.kind == PartitionValue::Kind::Integer) {
        const qint64 n = v.value->toLongLong(&ok);
        if (ok) return QJsonValue(n);
    } else if (v.kind == PartitionValue::Kind::Float) {
        const double d = v.value->toDouble(&ok);
        if (ok) return QJsonValue(d);
    }
    // Beyond a JSON number's reach, as the folder spells it.
    return QString::fromUtf8(*v.value);
}

QJsonValue serverJson(const ManifestSource& s) {
    if (!s.server) return QJsonValue::Null;
    QJsonObject server{{"statement", s.server->statement},
                       {"rows", double(s.server->rows)},
                       {"checksum", s.server->checksum}};
    // This tests partitionBy, not whether server->partitions is empty, so a partitioned source
    // with no rows still gets "partitions": [].
    if (!s.partitionBy.isEmpty()) {
        QJsonArray partitions;
        for (const PartitionRows& p : s.server->partitions)
            partitions << QJsonObject{{"path", p.path}, {"rows", double(p.rows)}, {"checksum", p.checksum}};
        server.insert(QStringLiteral("partitions"), partitions);
    }
    return server;
}

QJsonArray sourcesJson(const std::vector<ManifestSource>& sources) {
    QJsonArray all;
    for (const ManifestSource& s : sources) {
        QJsonArray columns;
        for (const ManifestColumn& c : s.columns)
            columns << QJsonObject{{"name", c.name}, {"server_type", c.serverType}, {"file_type", c.fileType}};
        QJsonObject source{{"name", s.name}, {"columns", columns}, {"names", s.names}, {"server", serverJson(s)}};
        if (!s.partitionBy.isEmpty())
            source.insert(QStringLiteral("partition_by"), QJsonArray::fromStringList(s.partitionBy));
        all << source;
    }
    return all;
}

QJsonArray filesJson(const std::vector<ManifestFile>& files) {
    QJsonArray all;
    for (const ManifestFile& f : files) {
        QJsonObject file{{"path", f.path},
                         {"source", f.source},
                         {"rows", double(f.rows)},
                         {"bytes", double(f.bytes)},
                         {"sha256", QString::fromLatin1(f.sha256)},
                         {"range", rangeJson(f.range)}};
        if (f.partition) {
            QJsonObject values;
            // The keys are column names. QJsonObject keeps its keys sorted, so they are written
            // alphabetically and not in partition_by order.
            for (const PartitionValue& v : *f.partition) values.insert(v.column, typedValue(v));
            file.insert(QStringLiteral("partition"), values);
        }
        if (f.snapshot) file.insert(QStringLiteral("snapshot"), *f.snapshot);
        all << file;
    }
    return all;
}

// The marker passes empty bytes and so skips write(). park() releases the descriptor while the
// target waits; the returned target still needs the caller to commit or discard it.
std::unique_ptr<OutputTarget> written(const QString& path, const QByteArray& bytes, const TargetOpener& opener,
                                      std::stop_token stop) {
    auto target = opener.open(path, std::move(stop));
    if (!bytes.isEmpty()) target->write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    target->finish();
    target->park();
    return target;
}

}  // namespace

QByteArray manifestJson(const Manifest& m) {
    // QJsonObject orders its keys alphabetically, so the written order does not follow this list.
    // An empty rows_by is written as null.
    QJsonObject root{
        {"format", kManifestFormat},
        {"tool", m.tool},
        {"file_type", m.fileType},
        {"command", m.command},
        {"started", utcText(m.started)},
        {"finished", utcText(m.finished)},
        {"snapshot", snapshotJson(m.snapshot)},
        {"sources", sourcesJson(m.sources)},
        {"files", filesJson(m.files)},
        {"rows_by", m.rowsBy.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(m.rowsBy)},
        {"header_lines", m.headerLines},
    };
    // Only a resumed export's: an export of one snapshot keeps its bytes.
    if (!m.snapshots.empty()) root.insert(QStringLiteral("snapshots"), snapshotsJson(m.snapshots));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QString manifestPath(const QString& folder, const char* name) {
    // Object-store URLs are joined with s3Child; local folders use QDir::filePath, which adds the
    // separator only when it is missing.
    return S3Location::isUrl(folder) ? s3Child(folder, QLatin1String(name)) : QDir(folder).filePath(QLatin1String(name));
}

std::vector<std::unique_ptr<OutputTarget>> manifestTargets(const Manifest& manifest, const TargetOpener& opener,
                                                           std::stop_token stop) {
    std::vector<std::unique_ptr<OutputTarget>> targets;
    // The manifest is pushed first, so a caller committing in vector order makes the marker appear
    // last.
    targets.push_back(written(manifestPath(manifest.folder, kManifestName), manifestJson(manifest), opener, stop));
    targets.push_back(written(manifestPath(manifest.folder, kSuccessName), QByteArray(), opener, stop));
    return targets;
}

void removeSuccessMarker(const QString& folder) {
    const QString path = QDir(folder).filePath(QLatin1String(kSuccessName));
    // ENOENT counts as success, so a first export into a new folder passes; any other unlink
    // error, such as a permission error, fails the export. The path is built with QDir, so this
    // removes only a local marker.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        failOutputNow(QStringLiteral("The marker \"%1\" of an earlier export cannot be removed: %2."), path);
}

}  // namespace exporter
