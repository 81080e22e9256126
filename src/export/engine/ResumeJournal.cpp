/*
 * Keeps a resumable export's journal in its staging folder as two files. The head is replaced
 * whole, through a temporary name, a rename and a folder sync. The lines file only grows by
 * appended JSON lines, each synced before its call returns. readJournal fills the runs, the parts
 * and the offset where each part's line ends; intactParts counts how many of those parts still
 * match a file; keepJournalParts truncates the lines file at the matching offset so the next
 * appendToJournal follows a whole line.
 */
#include "export/engine/ResumeJournal.h"

#include "export/engine/FileNames.h"
#include "export/formats/FileTypes.h"
#include "export/output/S3Location.h"
#include "export/output/Sha256.h"

#include <QCryptographicHash>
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
    // Decoding and encoding again must give back the same bytes, and no character may be a
    // control. Invalid UTF-8 turns into U+FFFD and fails the test. The bytes of "a\tb", for
    // example, are written as {"hex": "610962"}.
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

// An object is read as hex and any other value as UTF-8 text; a value that is neither a string nor
// an object gives empty bytes.
KeyValue keyOf(const QJsonArray& a) {
    KeyValue value;
    for (const QJsonValue& v : a)
        value.push_back(v.isObject() ? QByteArray::fromHex(v.toObject().value(QLatin1String("hex")).toString().toLatin1())
                                     : v.toString().toUtf8());
    return value;
}

QJsonObject partJson(const JournaledPart& p) {
    // Counts are stored as JSON doubles, which are exact up to 2^53.
    return QJsonObject{{QStringLiteral("file"), p.file},
                       {QStringLiteral("rows"), static_cast<double>(p.rows)},
                       {QStringLiteral("bytes"), static_cast<double>(p.bytes)},
                       {QStringLiteral("sha256"), QString::fromLatin1(p.sha256)},
                       {QStringLiteral("last_key"), keyJson(p.lastKey)},
                       {QStringLiteral("run"), p.run}};
}

JournaledPart partOf(const QJsonObject& o) {
    // A missing field reads as 0 or empty.
    return JournaledPart{o.value(QLatin1String("file")).toString(),
                         static_cast<long long>(o.value(QLatin1String("rows")).toDouble()),
                         static_cast<long long>(o.value(QLatin1String("bytes")).toDouble()),
                         o.value(QLatin1String("sha256")).toString().toLatin1(),
                         keyOf(o.value(QLatin1String("last_key")).toArray()),
                         o.value(QLatin1String("run")).toInt()};
}

QJsonObject runJson(const JournalRun& r) {
    QJsonValue snapshot = QJsonValue::Null;
    if (r.snapshot)
        snapshot = QJsonObject{{QStringLiteral("binlog_file"), r.snapshot->binlogFile},
                               {QStringLiteral("binlog_position"), static_cast<double>(r.snapshot->binlogPosition)}};
    // The start time is stored in UTC with milliseconds, the format runOf reads it back with.
    return QJsonObject{{QStringLiteral("run"), r.number},
                       {QStringLiteral("started"), r.started.toUTC().toString(Qt::ISODateWithMs)},
                       {QStringLiteral("snapshot"), snapshot}};
}

JournalRun runOf(const QJsonObject& o) {
    JournalRun r{o.value(QLatin1String("run")).toInt(),
                 QDateTime::fromString(o.value(QLatin1String("started")).toString(), Qt::ISODateWithMs),
                 std::nullopt};
    const QJsonObject s = o.value(QLatin1String("snapshot")).toObject();
    // A null or missing snapshot reads as an empty object, so the run keeps no mark.
    if (!s.isEmpty())
        r.snapshot = SnapshotMark{s.value(QLatin1String("binlog_file")).toString(),
                                  static_cast<long long>(s.value(QLatin1String("binlog_position")).toDouble())};
    return r;
}

// Compact JSON holds no raw newline (one inside a string is escaped), so each record is exactly
// one line.
QByteArray lineOf(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n'; }

// The lines of runs and parts, in order, up to the first that is not
// whole: one cut short, one that is no JSON, a part of no run before it,
// a run that does not follow the last.
void readLines(const QByteArray& bytes, Journal& j) {
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', at);
        // A last line with no newline was cut short as it was appended, and it is not read.
        if (end < 0) return;
        // A line that is not a JSON object gives an empty object, which ends the reading in the
        // else branch below.
        const QJsonObject o = QJsonDocument::fromJson(bytes.mid(at, end - at)).object();
        at = end + 1;
        // Parts are recognised first, because a part's line also carries "run".
        if (o.contains(QLatin1String("file"))) {
            const JournaledPart part = partOf(o);
            // A part must belong to the latest run read; a part before any run, or one of an older
            // run, ends the journal.
            if (j.runs.empty() || part.run != j.runs.back().number) return;
            j.parts.push_back(part);
            // This is the offset just past the line's newline, which is the file's size with this
            // part last. A 40-byte run line followed by a 100-byte part line, for example, gives
            // 140.
            j.partEnds.push_back(at);
        } else if (o.contains(QLatin1String("run"))) {
            const JournalRun run = runOf(o);
            // Run numbers must rise strictly, starting at 1 or more; a repeated or lower number
            // ends the journal.
            if (run.number <= (j.runs.empty() ? 0 : j.runs.back().number)) return;
            j.runs.push_back(run);
        } else {
            return;
        }
    }
}

QJsonObject rangeJson(const KeyRange& r) {
    QJsonObject o{{QStringLiteral("empty"), r.empty}};
    // Absent bounds are left out, and rangeOf reads an absent key as no bound.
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
    // The path is opened only to fsync it. With O_DIRECTORY this makes a rename in the folder
    // durable; with O_WRONLY it makes a truncated file's new size durable.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

QByteArray sha256Of(const QString& path) {
    // The error text is dropped, since the result is only compared with a part's listed digest.
    QString error;
    return sha256OfFile(path, error);
}

}  // namespace

QString stagingFolder(const ExportRequest& request) {
    // The folder is named after part 1's path: /out/orders.0001.csv, for example, gives
    // /out/.orders.0001.csv.resume.
    const QString path = spreadPath(request, request.items.front().outputPath, 1);
    const QFileInfo first(path);
    if (!S3Location::isUrl(path))
        return first.dir().filePath(QLatin1Char('.') + first.fileName() + QStringLiteral(".resume"));
    // An object's parts wait on this machine, in the folder the tool runs
    // in, under a name that tells one bucket's object from another's.
    const QByteArray url = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    return QDir::current().filePath(QLatin1Char('.') + first.fileName() + QLatin1Char('.') + QString::fromLatin1(url) +
                                    QStringLiteral(".resume"));
}

QString journalOptions(const ExportRequest& r) {
    // For a query or for several items, the table, columns and where fields are empty.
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
    // QJsonObject keeps its keys sorted, so the same options always give the same text to compare.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<Journal> readJournal(const QString& folder, QString& error) {
    error.clear();
    const QString path = QDir(folder).filePath(QLatin1String(Journal::kName));
    QFile file(path);
    // No head means no journal yet, and error is left empty.
    if (!file.exists()) return std::nullopt;
    // A head that cannot be opened or parsed becomes an empty document; its format reads as 0 and
    // fails the check below.
    const QJsonDocument doc = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
    const QJsonObject o = doc.object();
    const int format = o.value(QLatin1String("format")).toInt();
    if (format == 1) {
        error = QStringLiteral("The journal %1 is of an earlier version's layout, which this one does not go on "
                               "from: remove %2 to start again.")
                    .arg(path, folder);
        return std::nullopt;
    }
    if (format != Journal::kFormat || !o.value(QLatin1String("options")).isObject()) {
        error = QStringLiteral("The journal %1 is no export's journal this version reads.").arg(path);
        return std::nullopt;
    }
    Journal j;
    // The options are written again as compact JSON, the form journalOptions gives, so the two can
    // be compared as text.
    j.options = QString::fromUtf8(QJsonDocument(o.value(QLatin1String("options")).toObject()).toJson(QJsonDocument::Compact));
    if (o.contains(QLatin1String("range"))) j.range = rangeOf(o.value(QLatin1String("range")).toObject());
    QFile lines(QDir(folder).filePath(QLatin1String(Journal::kLines)));
    // A lines file that cannot be opened leaves the journal with no runs and no parts.
    if (lines.open(QIODevice::ReadOnly)) readLines(lines.readAll(), j);
    return j;
}

bool writeJournalHead(const QString& folder, const Journal& journal, QString& error) {
    QJsonObject o{{QStringLiteral("format"), Journal::kFormat},
                  {QStringLiteral("options"), QJsonDocument::fromJson(journal.options.toUtf8()).object()}};
    if (journal.range) o.insert(QStringLiteral("range"), rangeJson(*journal.range));
    const QString path = QDir(folder).filePath(QLatin1String(Journal::kName));
    const QString next = path + QStringLiteral(".next");
    QFile lines(QDir(folder).filePath(QLatin1String(Journal::kLines)));
    // The steps stop at the first that fails: empty the lines file and sync it, write the head
    // under the .next name, flush and sync it, then rename it over the head and sync the folder.
    QFile file(next);
    // The empty lines first: the folder's sync below makes both names durable.
    const bool written = lines.open(QIODevice::WriteOnly | QIODevice::Truncate) && ::fsync(lines.handle()) == 0 &&
                         file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(QJsonDocument(o).toJson()) >= 0 && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (written && ::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) == 0 &&
        syncPath(folder, O_RDONLY | O_DIRECTORY))
        return true;
    error = QStringLiteral("The journal %1 cannot be written: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    // The .next file is removed, so a failed write leaves only the old head.
    QFile::remove(next);
    return false;
}

bool appendToJournal(const QString& folder, const JournalRun* run, const JournaledPart& part, QString& error) {
    // When a run is given, its line goes first, so a run's line always comes before its first
    // part's line.
    const QByteArray bytes = (run ? lineOf(runJson(*run)) : QByteArray()) + lineOf(partJson(part));
    const QString path = QDir(folder).filePath(QLatin1String(Journal::kLines));
    // One write for both lines: a run's line is never left without its first part but torn.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    // The open has no O_CREAT, so the lines file must already exist, as writeJournalHead makes it;
    // otherwise the open fails.
    bool written = fd >= 0;
    for (qsizetype at = 0; written && at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + at, static_cast<std::size_t>(bytes.size() - at));
        // A short write goes on from where it stopped, and EINTR retries. A write of 0 bytes, or
        // any other error, stops as a failure.
        written = n > 0 || (n < 0 && errno == EINTR);
        at += std::max<ssize_t>(n, 0);
    }
    written = written && ::fsync(fd) == 0;
    // errno is saved before close, which may change it.
    const int saved = errno;
    if (fd >= 0) ::close(fd);
    if (written) return true;
    error = QStringLiteral("The journal %1 cannot be written: %2").arg(path, QString::fromLocal8Bit(std::strerror(saved)));
    return false;
}

bool keepJournalParts(const QString& folder, Journal& journal, std::size_t intact, QString& error) {
    // Part N's line ends at partEnds[N-1]; keeping no part cuts the file to 0 bytes.
    const long long end = intact == 0 ? 0 : journal.partEnds[intact - 1];
    const int lastRun = intact == 0 ? 0 : journal.parts[intact - 1].run;
    journal.parts.resize(intact);
    journal.partEnds.resize(intact);
    // Runs numbered above the last kept part's run are dropped, since their lines lie past the
    // cut. Keeping 2 of parts from runs 1, 1, 2, for example, drops run 2; keeping none drops
    // every run.
    std::erase_if(journal.runs, [&](const JournalRun& r) { return r.number > lastRun; });
    const QString path = QDir(folder).filePath(QLatin1String(Journal::kLines));
    const QFileInfo lines(path);
    // There is nothing to cut when the file does not exist or already ends at that offset.
    if (!lines.exists() || lines.size() == end) return true;
    if (::truncate(QFile::encodeName(path).constData(), end) == 0 && syncPath(path, O_WRONLY)) return true;
    error = QStringLiteral("The journal %1 cannot be written: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

std::size_t intactParts(const QString& folder, const ExportRequest& request, std::vector<JournaledPart>& parts) {
    const QDir dir(folder);
    const auto holds = [](const JournaledPart& p, const QString& path) {
        // Size is compared first, so a file of the wrong size is not hashed.
        return QFileInfo(path).size() == p.bytes && sha256Of(path) == p.sha256;
    };
    // The parts are read back on every core at once: the check is most of
    // what a run that goes on near the end has to do.
    const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    std::size_t intact = 0;
    while (intact < parts.size()) {
        // Parts are checked in batches of as many parts as there are threads.
        const std::size_t end = std::min(parts.size(), intact + threads);
        std::vector<std::future<int>> checks;  // 0: neither, 1: staged, 2: in place
        for (std::size_t i = intact; i < end; ++i) {
            const QString staged = dir.filePath(parts[i].file);
            // parts[i] is taken to be part i+1 in the request's names.
            const QString placed = spreadPath(request, request.items.front().outputPath, static_cast<long long>(i) + 1);
            // The task refers to parts[i] and holds by reference. Every future is waited on before
            // they go, by get or, on an early return, by the std::async future's destructor.
            checks.push_back(std::async(std::launch::async, [&p = parts[i], staged, placed, &holds] {
                // A part without rows has no key to go on after: it is made again.
                if (p.lastKey.empty()) return 0;
                return holds(p, staged) ? 1 : holds(p, placed) ? 2 : 0;
            }));
        }
        for (auto& check : checks) {
            const int found = check.get();
            // Counting stops at the first part found in neither place, even if later parts hold.
            if (found == 0) return intact;
            parts[intact++].inPlace = found == 2;
        }
    }
    return intact;
}

}  // namespace exporter
