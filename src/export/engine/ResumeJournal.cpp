#include "export/engine/ResumeJournal.h"

#include "export/engine/FileNames.h"
#include "export/formats/FileTypes.h"
#include "export/output/Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <thread>
#include <unistd.h>

namespace exporter {
namespace {

// A key column's bytes: as text where they are printable UTF-8, else
// {"hex": ...}; either reads back to the same bytes.
QJsonValue keyBytes(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    const bool printable = text.toUtf8() == bytes && std::none_of(text.begin(), text.end(), [](QChar c) {
                               return c.category() == QChar::Other_Control;
                           });
    if (printable) return text;
    return QJsonObject{{QStringLiteral("hex"), QString::fromLatin1(bytes.toHex())}};
}

QJsonArray keyJson(const KeyValue& value) {
    QJsonArray a;
    for (const QByteArray& column : value) a.append(keyBytes(column));
    return a;
}

KeyValue keyOf(const QJsonArray& a) {
    KeyValue value;
    for (const QJsonValue& v : a)
        value.push_back(v.isObject() ? QByteArray::fromHex(v.toObject().value(QLatin1String("hex")).toString().toLatin1())
                                     : v.toString().toUtf8());
    return value;
}

QJsonObject partJson(const JournaledPart& p) {
    QJsonObject o{{QStringLiteral("file"), p.file},
                  {QStringLiteral("rows"), static_cast<double>(p.rows)},
                  {QStringLiteral("bytes"), static_cast<double>(p.bytes)},
                  {QStringLiteral("sha256"), QString::fromLatin1(p.sha256)},
                  {QStringLiteral("last_key"), keyJson(p.lastKey)}};
    if (p.snapshot)
        o.insert(QStringLiteral("snapshot"),
                 QJsonObject{{QStringLiteral("binlog_file"), p.snapshot->binlogFile},
                             {QStringLiteral("binlog_position"), static_cast<double>(p.snapshot->binlogPosition)}});
    return o;
}

JournaledPart partOf(const QJsonObject& o) {
    JournaledPart p{o.value(QLatin1String("file")).toString(),
                    static_cast<long long>(o.value(QLatin1String("rows")).toDouble()),
                    static_cast<long long>(o.value(QLatin1String("bytes")).toDouble()),
                    o.value(QLatin1String("sha256")).toString().toLatin1(),
                    keyOf(o.value(QLatin1String("last_key")).toArray()),
                    {}};
    const QJsonObject s = o.value(QLatin1String("snapshot")).toObject();
    if (!s.isEmpty())
        p.snapshot = SnapshotMark{s.value(QLatin1String("binlog_file")).toString(),
                                  static_cast<long long>(s.value(QLatin1String("binlog_position")).toDouble())};
    return p;
}

QJsonObject rangeJson(const KeyRange& r) {
    QJsonObject o{{QStringLiteral("empty"), r.empty}};
    if (r.after) o.insert(QStringLiteral("after"), keyJson(*r.after));
    if (r.upTo) o.insert(QStringLiteral("up_to"), keyJson(*r.upTo));
    return o;
}

KeyRange rangeOf(const QJsonObject& o) {
    KeyRange r;
    r.empty = o.value(QLatin1String("empty")).toBool();
    if (o.contains(QLatin1String("after"))) r.after = keyOf(o.value(QLatin1String("after")).toArray());
    if (o.contains(QLatin1String("up_to"))) r.upTo = keyOf(o.value(QLatin1String("up_to")).toArray());
    return r;
}

bool syncPath(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

QByteArray sha256Of(const QString& path) {
    QString error;
    return sha256OfFile(path, error);
}

}  // namespace

QString stagingFolder(const ExportRequest& request) {
    const QFileInfo first(spreadPath(request, request.items.front().outputPath, 1));
    return first.dir().filePath(QLatin1Char('.') + first.fileName() + QStringLiteral(".resume"));
}

QString journalOptions(const ExportRequest& r) {
    const TableSource* t = singleTable(r);
    const FormatOptions& f = r.format;
    const QJsonObject o{
        {QStringLiteral("database"), r.connection.database},
        {QStringLiteral("table"), t ? t->table : QString()},
        {QStringLiteral("columns"), QJsonArray::fromStringList(t ? t->columns : QStringList())},
        {QStringLiteral("where"), t ? t->where : QString()},
        {QStringLiteral("output"), QFileInfo(r.items.front().outputPath).absoluteFilePath()},
        {QStringLiteral("format"), QString::fromLatin1(f.type->word)},
        {QStringLiteral("separator"), r.separator},
        {QStringLiteral("header"), r.headerLine},
        {QStringLiteral("quoting"), static_cast<int>(f.quoting)},
        {QStringLiteral("null"), QString::fromUtf8(f.nullText)},
        {QStringLiteral("crlf"), f.crlf},
        {QStringLiteral("bom"), f.byteOrderMark},
        {QStringLiteral("binary"), static_cast<int>(f.binary)},
        {QStringLiteral("formula_guard"), f.formulaGuard},
        {QStringLiteral("compression"), static_cast<int>(f.compression)},
        {QStringLiteral("compression_level"), f.compressionLevel},
        {QStringLiteral("parquet_compression"), static_cast<int>(f.columnCompression)},
        {QStringLiteral("parquet_compression_level"), f.columnCompressionLevel},
        {QStringLiteral("parquet_encoding"), static_cast<int>(f.parquetEncoding)},
        {QStringLiteral("row_group_bytes"), static_cast<double>(f.rowGroupBytes)},
        {QStringLiteral("into"), f.sqlTable},
        {QStringLiteral("rows_per_statement"), static_cast<double>(f.rowsPerStatement)},
        {QStringLiteral("sheet_rows"), static_cast<double>(f.tuning.sheetRows)},
        {QStringLiteral("row_group_rows"), static_cast<double>(f.tuning.rowGroupRows)},
        {QStringLiteral("split_rows"), static_cast<double>(r.spread.splitRows)},
        {QStringLiteral("split_bytes"), static_cast<double>(r.spread.splitBytes)},
        {QStringLiteral("shard"), QStringLiteral("%1/%2").arg(r.spread.shard).arg(r.spread.shards)},
    };
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<Journal> readJournal(const QString& folder, QString& error) {
    error.clear();
    const QString path = QDir(folder).filePath(QLatin1String(Journal::kName));
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    const QJsonDocument doc = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
    const QJsonObject o = doc.object();
    if (o.value(QLatin1String("format")).toInt() != Journal::kFormat || !o.value(QLatin1String("options")).isObject()) {
        error = QStringLiteral("The journal %1 is no export's journal this version reads.").arg(path);
        return std::nullopt;
    }
    Journal j;
    j.options = QString::fromUtf8(QJsonDocument(o.value(QLatin1String("options")).toObject()).toJson(QJsonDocument::Compact));
    if (o.contains(QLatin1String("range"))) j.range = rangeOf(o.value(QLatin1String("range")).toObject());
    for (const QJsonValue& p : o.value(QLatin1String("parts")).toArray()) j.parts.push_back(partOf(p.toObject()));
    return j;
}

bool writeJournal(const QString& folder, const Journal& journal, QString& error) {
    QJsonArray parts;
    for (const JournaledPart& p : journal.parts) parts.append(partJson(p));
    QJsonObject o{{QStringLiteral("format"), Journal::kFormat},
                  {QStringLiteral("options"), QJsonDocument::fromJson(journal.options.toUtf8()).object()},
                  {QStringLiteral("parts"), parts}};
    if (journal.range) o.insert(QStringLiteral("range"), rangeJson(*journal.range));
    const QString path = QDir(folder).filePath(QLatin1String(Journal::kName));
    const QString next = path + QStringLiteral(".next");
    QFile file(next);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(QJsonDocument(o).toJson()) >= 0 && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (written && ::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) == 0 &&
        syncPath(folder, O_RDONLY | O_DIRECTORY))
        return true;
    error = QStringLiteral("The journal %1 cannot be written: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    QFile::remove(next);
    return false;
}

std::size_t intactParts(const QString& folder, const std::vector<JournaledPart>& parts) {
    const QDir dir(folder);
    // The parts are read back on every core at once: the check is most of
    // what a run that goes on near the end has to do.
    const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    std::size_t intact = 0;
    while (intact < parts.size()) {
        const std::size_t end = std::min(parts.size(), intact + threads);
        std::vector<std::future<bool>> checks;
        for (std::size_t i = intact; i < end; ++i)
            checks.push_back(std::async(std::launch::async, [&p = parts[i], path = dir.filePath(parts[i].file)] {
                // A part without rows has no key to go on after: it is made again.
                return !p.lastKey.empty() && QFileInfo(path).size() == p.bytes && sha256Of(path) == p.sha256;
            }));
        for (auto& check : checks) {
            if (!check.get()) return intact;
            ++intact;
        }
    }
    return intact;
}

}  // namespace exporter
