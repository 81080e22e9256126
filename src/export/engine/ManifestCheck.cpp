#include "export/engine/ManifestCheck.h"

#include "core/Error.h"
#include "core/Failure.h"
#include "db/Connection.h"
#include "db/RecordSet.h"
#include "export/formats/FileTypes.h"
#include "export/engine/PartitionFigures.h"
#include "export/formats/RowCount.h"
#include "export/source/TableKey.h"
#include "export/source/TableQuery.h"
#include "export/output/Manifest.h"
#include "export/output/OutputTarget.h"
#include "export/output/S3Location.h"
#include "export/output/Sha256.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace exporter {
namespace {

// What a source's "names" matches: {part} stands for a part's number.
QRegularExpression namesPattern(const QString& names) {
    QString pattern = QRegularExpression::escape(names);
    pattern.replace(QRegularExpression::escape(QStringLiteral("{part}")), QStringLiteral("[0-9]{4,}"));
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

// The manifest `check` read from `path`, or why it cannot be used.
bool parseManifest(const QString& path, QJsonObject& root, ManifestCheck& check) {
    check.result = ManifestCheck::Result::Unusable;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(check.text, &error);
    if (error.error != QJsonParseError::NoError) {
        check.faults << QStringLiteral("%1 is not a manifest: %2 at byte %3.")
                            .arg(path, error.errorString())
                            .arg(error.offset);
        return false;
    }
    root = doc.object();
    const int format = root.value(QStringLiteral("format")).toInt(0);
    if (format > kManifestFormat) {
        check.faults << QStringLiteral("%1 is of manifest format %2; this version reads format %3.")
                            .arg(path)
                            .arg(format)
                            .arg(kManifestFormat);
        return false;
    }
    if (format < 1 || !root.value(QStringLiteral("files")).isArray()) {
        check.faults << QStringLiteral("%1 is not a manifest: it has no format and files.").arg(path);
        return false;
    }
    check.result = ManifestCheck::Result::Whole;
    return true;
}

// Reads the manifest, or says in `check` why it cannot be used.
bool readManifest(const QString& path, QJsonObject& root, ManifestCheck& check) {
    check.result = ManifestCheck::Result::Unusable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        check.faults << QStringLiteral("No manifest at %1: %2.").arg(path, file.errorString());
        return false;
    }
    check.text = file.readAll();
    return parseManifest(path, root, check);
}

// How the file at `shown` differs from its entry, in one sentence; empty
// when it does not. Its rows are counted where the manifest says how.
QString checkFile(const QString& shown, const QJsonObject& listed, RowCounting counting, int headerLines) {
    const QFileInfo info(shown);
    if (!info.isFile()) return QStringLiteral("%1 is missing.").arg(shown);
    QString fault;
    const auto bytes = static_cast<qint64>(listed.value(QStringLiteral("bytes")).toDouble(-1));
    if (info.size() != bytes) {
        fault = QStringLiteral("%1 holds %2 bytes; the manifest says %3").arg(shown).arg(info.size()).arg(bytes);
    } else {
        QString error;
        const QByteArray sha = sha256OfFile(shown, error);
        if (sha.isEmpty()) return QStringLiteral("%1 cannot be read: %2.").arg(shown, error);
        if (sha != listed.value(QStringLiteral("sha256")).toString().toLatin1())
            fault = QStringLiteral("%1 does not hold what the manifest lists: its SHA-256 differs").arg(shown);
    }
    const auto rows = static_cast<long long>(listed.value(QStringLiteral("rows")).toDouble(-1));
    const std::optional<long long> counted = countRows(shown, counting, headerLines);
    if (counting != RowCounting::None && counted != rows) {
        const QString held = counted ? QString::number(*counted) : QStringLiteral("no countable");
        fault += fault.isEmpty() ? QStringLiteral("%1 holds %2 rows; the manifest says %3").arg(shown, held).arg(rows)
                                 : QStringLiteral(", and %1 rows, not %2").arg(held).arg(rows);
    }
    return fault.isEmpty() ? fault : fault + QLatin1Char('.');
}

// The partition columns of a dataset's source; none for any other.
QStringList partitionColumns(const QJsonObject& source) {
    QStringList columns;
    for (const QJsonValue& v : source.value(QStringLiteral("partition_by")).toArray()) columns << v.toString();
    return columns;
}

// Whether a file lies in a partition folder `depth` levels down: every
// file there is the dataset's, whatever its name.
bool inPartitionFolder(const QString& relative, qsizetype depth) {
    const QStringList names = relative.split(QLatin1Char('/'));
    if (depth == 0 || names.size() <= depth) return false;
    for (qsizetype i = 0; i < depth; ++i)
        if (!names[i].contains(QLatin1Char('='))) return false;
    return true;
}

// Files of the sources' names that the manifest does not list, and any
// file in a dataset's partition folders.
QStringList unlisted(const QDir& folder, const QJsonObject& root, const QSet<QString>& listed) {
    std::vector<QRegularExpression> patterns;
    bool nested = false;
    qsizetype depth = 0;
    for (const QJsonValue& s : root.value(QStringLiteral("sources")).toArray()) {
        const QString names = s.toObject().value(QStringLiteral("names")).toString();
        if (const QStringList keys = partitionColumns(s.toObject()); !keys.isEmpty()) {
            depth = keys.size();
            nested = true;
            continue;
        }
        if (names.isEmpty()) continue;
        patterns.push_back(namesPattern(names));
        nested = nested || names.contains(QLatin1Char('/'));
    }
    QStringList found;
    // Both sides absolute: a relative folder's files would keep its name.
    const QDir absolute(folder.absolutePath());
    QDirIterator it(absolute.path(), QDir::Files | QDir::Hidden,
                    nested ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString relative = absolute.relativeFilePath(it.next());
        if (listed.contains(relative)) continue;
        if (inPartitionFolder(relative, depth)) {
            found << relative;
            continue;
        }
        for (const QRegularExpression& p : patterns)
            if (p.match(relative).hasMatch()) {
                found << relative;
                break;
            }
    }
    found.sort();
    return found;
}

// What the server says of one table now, against what the export kept; a
// fault, or empty when they agree.
QString compareFigure(db::Connection& c, const QString& table, const QJsonObject& kept) {
    const QString statement = kept.value(QStringLiteral("statement")).toString();
    std::vector<db::Column> columns;
    if (!statement.startsWith(QLatin1String(kChecksumStart)) || !db::preparedColumns(c, statement, columns) ||
        columns.size() != 2)
        return QStringLiteral("The manifest's statement for %1 is none the export writes; it was not run.").arg(table);
    const std::optional<KeyValue> now = keyValueOf(c, statement);
    const long long rows = now ? now->front().toLongLong() : 0;
    const auto then = static_cast<long long>(kept.value(QStringLiteral("rows")).toDouble(-1));
    if (rows != then)
        return QStringLiteral("The rows of %1 on the server are not those exported: %2 rows now, %3 then.")
            .arg(table)
            .arg(rows)
            .arg(then);
    if (!now || QString::fromLatin1(now->back()) != kept.value(QStringLiteral("checksum")).toString())
        return QStringLiteral("The rows of %1 on the server are not those exported: a row changed since.").arg(table);
    return QString();
}

// A dataset's rows on the server now, folder by folder, against what the
// export kept of each; a fault per folder that differs.
QStringList comparePartitions(db::Connection& c, const QString& table, const QStringList& keys,
                              const QJsonObject& kept) {
    const QString statement = kept.value(QStringLiteral("statement")).toString();
    std::vector<db::Column> columns;
    if (!statement.startsWith(QLatin1String(kChecksumStart)) || !db::preparedColumns(c, statement, columns) ||
        columns.size() != 2 + static_cast<std::size_t>(keys.size()))
        return {QStringLiteral("The manifest's statement for %1 is none the export writes; it was not run.").arg(table)};
    std::map<QString, PartitionFigure> now = partitionFigures(keyValuesOf(c, statement), keys);
    std::map<QString, std::pair<long long, QString>> then;
    for (const QJsonValue& v : kept.value(QStringLiteral("partitions")).toArray()) {
        const QJsonObject p = v.toObject();
        then[p.value(QStringLiteral("path")).toString()] = {
            static_cast<long long>(p.value(QStringLiteral("rows")).toDouble(-1)),
            p.value(QStringLiteral("checksum")).toString()};
        now.try_emplace(p.value(QStringLiteral("path")).toString());
    }
    QStringList faults;
    for (const auto& [path, figure] : now) {
        const auto old = then.find(path);
        const long long rows = old == then.end() ? 0 : old->second.first;
        if (figure.rows != rows)
            faults << QStringLiteral("The rows of %1 in %2 on the server are not those exported: %3 rows now, %4 then.")
                          .arg(table, path)
                          .arg(figure.rows)
                          .arg(rows);
        else if (rows > 0 && figure.checksumText() != old->second.second)
            faults << QStringLiteral("The rows of %1 in %2 on the server are not those exported: a row changed since.")
                          .arg(table, path);
    }
    return faults;
}

// The files of a dataset in a bucket as a local folder of the same layout:
// every object there as an empty file, for the names a check looks for,
// and a listed file's bytes copied only while it is checked, so that the
// disk holds one file at a time.
class BucketCopy {
public:
    BucketCopy(const QString& folder, const TargetOpener& store, std::stop_token stop)
        : folder_(folder), store_(store), stop_(std::move(stop)) {
        if (!copy_.isValid())
            throw core::Failure(core::fileError(EIO), QStringLiteral("Cannot make a temporary folder: %1.")
                                                          .arg(copy_.errorString()));
        for (const QString& url : store_.objectsUnder(folder_ + QLatin1Char('/'), stop_)) {
            const QString relative = url.mid(folder_.size() + 1);
            if (!safe(relative)) continue;
            QDir().mkpath(QFileInfo(local(relative)).path());
            QFile(local(relative)).open(QIODevice::WriteOnly);
        }
    }
    QString root() const { return copy_.path(); }
    // Whether the object is there, its bytes now in the copy.
    bool take(const QString& relative) {
        if (!safe(relative) || !QFileInfo(local(relative)).isFile()) return false;
        if (store_.fetchObject(folder_ + QLatin1Char('/') + relative, local(relative), stop_)) return true;
        QFile::remove(local(relative));
        return false;
    }
    void drop(const QString& relative) { QFile(local(relative)).resize(0); }
    // A sentence about the copy, said of the bucket.
    QString shown(QString text) const { return text.replace(copy_.path(), folder_); }

private:
    QString local(const QString& relative) const { return copy_.path() + QLatin1Char('/') + relative; }
    // A key whose names would leave the copy, or clash in it, is none of a dataset's.
    static bool safe(const QString& relative) {
        const QStringList names = relative.split(QLatin1Char('/'));
        return std::none_of(names.begin(), names.end(), [](const QString& n) {
            return n.isEmpty() || n == QLatin1String(".") || n == QLatin1String("..");
        });
    }

    QString folder_;
    const TargetOpener& store_;
    std::stop_token stop_;
    QTemporaryDir copy_;
};

// Every file the manifest lists against it, then those of its names it
// does not list, then the marker; with `bucket`, in its copy.
void checkFiles(const QDir& folder, const QJsonObject& root, ManifestCheck& check, BucketCopy* bucket) {
    QSet<QString> listed;
    const RowCounting counting = countingOfWord(root.value(QStringLiteral("rows_by")).toString());
    const int headerLines = root.value(QStringLiteral("header_lines")).toInt(0);
    for (const QJsonValue& v : root.value(QStringLiteral("files")).toArray()) {
        const QJsonObject file = v.toObject();
        const QString relative = file.value(QStringLiteral("path")).toString();
        listed.insert(relative);
        ++check.files;
        const bool there = !bucket || bucket->take(relative);
        const QString shown = folder.filePath(relative);
        if (const QString fault = there ? checkFile(shown, file, counting, headerLines)
                                        : QStringLiteral("%1 is missing.").arg(shown);
            !fault.isEmpty()) check.faults << fault;
        if (bucket && there) bucket->drop(relative);
    }
    for (const QString& extra : unlisted(folder, root, listed))
        check.faults << QStringLiteral("%1 is not listed in the manifest.").arg(folder.filePath(extra));
    const QString marker = folder.filePath(QLatin1String(kSuccessName));
    if (!QFileInfo(marker).isFile())
        check.faults << QStringLiteral("%1 is missing: the export that wrote the manifest may not have ended.")
                            .arg(marker);
    if (!check.faults.isEmpty()) check.result = ManifestCheck::Result::Faulty;
}

}  // namespace

ManifestCheck checkManifest(const QString& path) {
    ManifestCheck check;
    check.manifest = QFileInfo(path).isDir() ? QDir(path).filePath(QLatin1String(kManifestName)) : path;
    QJsonObject root;
    if (readManifest(check.manifest, root, check)) checkFiles(QDir(QFileInfo(check.manifest).path()), root, check, nullptr);
    return check;
}

ManifestCheck checkManifest(const QString& url, const TargetOpener& store, std::stop_token stop) {
    QString folder = url;
    if (folder.endsWith(QLatin1Char('/') + QLatin1String(kManifestName))) folder.chop(qsizetype(std::strlen(kManifestName)));
    while (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    ManifestCheck check;
    check.manifest = folder + QLatin1Char('/') + QLatin1String(kManifestName);
    S3Location::object(check.manifest);  // a URL without a bucket is one line
    BucketCopy copy(folder, store, std::move(stop));
    QJsonObject root;
    if (!copy.take(QLatin1String(kManifestName))) {
        check.result = ManifestCheck::Result::Unusable;
        check.faults << QStringLiteral("No manifest at %1.").arg(check.manifest);
        return check;
    }
    if (readManifest(copy.root() + QLatin1Char('/') + QLatin1String(kManifestName), root, check))
        checkFiles(QDir(copy.root()), root, check, &copy);
    for (QString& fault : check.faults) fault = copy.shown(fault);
    return check;
}

void checkAgainstServer(ManifestCheck& check, const db::ConnectionParams& login) {
    QJsonObject root;
    ManifestCheck read;
    read.text = check.text;
    if (!parseManifest(check.manifest, root, read)) return;
    check.snapshots = static_cast<int>(root.value(QStringLiteral("snapshots")).toArray().size());
    std::vector<QJsonObject> compared;
    for (const QJsonValue& v : root.value(QStringLiteral("sources")).toArray()) {
        const QJsonObject source = v.toObject();
        if (!source.value(QStringLiteral("server")).toObject().isEmpty())
            compared.push_back(source);
        else if (check.snapshots > 0)
            check.uncompared << source.value(QStringLiteral("name")).toString();
    }
    if (compared.empty()) return;
    db::Connection c;
    c.open(login);
    // Values read as the export read them: TIMESTAMPs in UTC for a file that keeps instants.
    const FileType type = fileTypeForWord(root.value(QStringLiteral("file_type")).toString());
    c.Execute(sessionStatement(type ? type : textFileType()));
    c.Execute(QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY"));
    for (const QJsonObject& source : compared) {
        const QJsonObject kept = source.value(QStringLiteral("server")).toObject();
        const QString table = source.value(QStringLiteral("name")).toString();
        const QStringList keys = partitionColumns(source);
        const QStringList faults = keys.isEmpty() ? QStringList{compareFigure(c, table, kept)}
                                                  : comparePartitions(c, table, keys, kept);
        if (faults.join(QString()).isEmpty())
            check.tables << table;
        else
            for (const QString& fault : faults)
                if (!fault.isEmpty()) check.faults << fault;
    }
    if (!check.faults.isEmpty()) check.result = ManifestCheck::Result::Faulty;
}

}  // namespace exporter
