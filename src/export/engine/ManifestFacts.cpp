/*
 * Gathers what an export's manifest records and assembles it. ManifestFacts is made with the
 * request, which fixes the start time. readServer then takes the binlog snapshot position and the
 * catalogue's column types, and readFigures reads each table source's row count and checksum in
 * the same session. manifest() finally builds sources and files from the part and dataset writers,
 * with every path taken relative to one folder. The free helpers derive type names, key range
 * text, folders, and how rows can be counted back. A resumed export keeps no snapshot or server
 * figures; each of its files names the snapshot of the run that wrote it instead.
 */
#include "export/engine/ManifestFacts.h"

#include "core/Failure.h"
#include "db/Identifier.h"
#include "export/engine/DatasetWriter.h"
#include "export/engine/FileNames.h"
#include "export/engine/PartitionFigures.h"
#include "export/engine/PartWriter.h"
#include "export/formats/FileTypes.h"
#include "export/formats/RowCount.h"
#include "export/formats/parquet/ParquetColumns.h"
#include "export/output/S3Location.h"
#include "export/source/ServerSession.h"
#include "export/source/TableQuery.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstring>

namespace exporter {
namespace {

using Type = db::Column::Type;

// The column's type as SQL, derived from the column when the catalogue does not describe it.
// Integers go by byte width: 3 bytes and unsigned give "MEDIUMINT UNSIGNED", and a width with no
// name of its own, such as 5, falls back to INT. A TIMESTAMP with 3 decimals gives "TIMESTAMP(3)".
QString serverType(const db::Column& c) {
    static const char* const integers[] = {"", "TINYINT", "SMALLINT", "MEDIUMINT", "INT", "", "", "", "BIGINT"};
    QString name;
    switch (c.type) {
        case Type::Integer:
            name = c.detail == db::Column::Detail::Year ? QStringLiteral("YEAR")
                                                        : QLatin1String(integers[std::clamp(c.integerBytes, 0, 8)]);
            if (name.isEmpty()) name = QStringLiteral("INT");
            break;
        case Type::Decimal: name = QStringLiteral("DECIMAL(%1,%2)").arg(c.precision).arg(c.decimals); break;
        case Type::Float: name = QStringLiteral("FLOAT"); break;
        case Type::Double: name = QStringLiteral("DOUBLE"); break;
        case Type::Date: name = QStringLiteral("DATE"); break;
        case Type::DateTime:
            name = c.detail == db::Column::Detail::Timestamp ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATETIME");
            break;
        case Type::Time: name = QStringLiteral("TIME"); break;
        case Type::Bit: name = QStringLiteral("BIT(%1)").arg(c.length); break;
        case Type::Text: name = QStringLiteral("TEXT"); break;
        case Type::Binary: name = QStringLiteral("BINARY"); break;
    }
    // Fractional seconds are added before the detail words below, which replace the whole name
    // built so far. UNSIGNED is appended last, after any replacement.
    if ((c.type == Type::DateTime || c.type == Type::Time) && c.decimals > 0) name += QStringLiteral("(%1)").arg(c.decimals);
    static const std::pair<db::Column::Detail, const char*> details[] = {
        {db::Column::Detail::Enum, "ENUM"}, {db::Column::Detail::Set, "SET"},
        {db::Column::Detail::Json, "JSON"}, {db::Column::Detail::Geometry, "GEOMETRY"}};
    for (const auto& [detail, word] : details)
        if (c.detail == detail) name = QLatin1String(word);
    if (c.isUnsigned) name += QStringLiteral(" UNSIGNED");
    return name;
}

// A Parquet column as its physical type and, where it has one, its logical type.
QString parquetType(const db::Column& c) {
    static const char* const physical[] = {"BOOLEAN", "INT32", "INT64", "FLOAT", "DOUBLE", "BYTE_ARRAY",
                                           "FIXED_LEN_BYTE_ARRAY"};
    static const char* const logical[] = {"", "STRING", "JSON", "ENUM", "DATE", "TIME", "TIMESTAMP", "DECIMAL",
                                          "INTEGER"};
    const parquet::ColumnSpec spec = parquetColumn(c).spec;
    // Both tables are indexed by the enums' ordinal values, so their entries must stay in the
    // order of parquet's physical and logical kinds.
    QString name = QLatin1String(physical[static_cast<int>(spec.type)]);
    if (spec.logical.kind != parquet::LogicalType::Kind::None)
        name += QLatin1Char(' ') + QLatin1String(logical[static_cast<int>(spec.logical.kind)]);
    return name;
}

// Each key value as text: a binary key column's bytes as "0x" and lowercase hex (bytes 01 AB give
// "0x01ab"), any other value as UTF-8. A value past the end of `key` is taken as text.
QStringList keyText(const std::vector<KeyColumn>& key, const KeyValue& value) {
    QStringList text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const bool binary = i < key.size() && key[i].kind == KeyColumn::Kind::Binary;
        text << (binary ? QStringLiteral("0x") + QString::fromLatin1(value[i].toHex()) : QString::fromUtf8(value[i]));
    }
    return text;
}

// The key range a table item reads, with its bounds as text; none for a query or for a table read
// whole. A bound left unset stays unset in the result.
std::optional<ManifestRange> rangeOf(const ExportItem& item) {
    const auto* table = std::get_if<TableSource>(&item.source);
    if (!table || table->range.whole()) return std::nullopt;
    const KeyRange& r = table->range;
    ManifestRange range;
    for (const KeyColumn& k : r.key) range.key << k.name;
    if (r.after) range.after = keyText(r.key, *r.after);
    if (r.upTo) range.upTo = keyText(r.key, *r.upTo);
    return range;
}

// How the files' rows can be counted back: not through a compressor, nor
// in a file whose values hold line breaks no quotes mark.
RowCounting countingOf(const ExportRequest& request, long long ambiguousValues) {
    // Compression is checked first, so a compressed Parquet file is not counted either. Unquoted
    // text is counted by lines only when ambiguousValues is zero; one such value makes the count
    // None.
    const QLatin1String word(request.format.type->word);
    if (request.format.compression != Compression::None) return RowCounting::None;
    if (word == QLatin1String("parquet")) return RowCounting::Parquet;
    if (word == QLatin1String("jsonl")) return RowCounting::Lines;
    if (word != QLatin1String("text")) return RowCounting::None;
    if (request.format.quoting != Quoting::None) return RowCounting::Quoted;
    return ambiguousValues == 0 ? RowCounting::Lines : RowCounting::None;
}

// A table's own name, or "query" for every query item, so several queries share that name.
QString sourceName(const ExportItem& item) {
    if (const auto* t = std::get_if<TableSource>(&item.source)) return t->table;
    return QStringLiteral("query");
}

// A path's folder, and the folder above one: an object's by its name.
QString folderOf(const QString& path) {
    return S3Location::isUrl(path) ? path.left(path.lastIndexOf(QLatin1Char('/'))) : QFileInfo(path).absolutePath();
}

QString parentOf(const QString& folder) {
    if (!S3Location::isUrl(folder)) return QFileInfo(folder).path();
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    // Never above the bucket.
    return slash > qsizetype(std::strlen("s3://")) && folder.indexOf(QLatin1Char('/'), 5) < slash ? folder.left(slash)
                                                                                                   : folder;
}

// `path` as the manifest in `folder` names it.
QString relativeTo(const QString& folder, const QString& path) {
    // A URL is cut by length, so `path` must begin with `folder` and a slash.
    if (S3Location::isUrl(folder)) return path.mid(folder.size() + 1);
    return QDir(folder).relativeFilePath(path);
}

// The deepest folder that holds every file.
QString commonFolder(const std::vector<PartWriter*>& writers) {
    // Starts from the first file's folder and climbs until each later folder equals it or lies
    // below it. For /out/a/x.csv and /out/b/y.csv it climbs from /out/a to /out. With no paths at
    // all the result stays a null string.
    QString common;
    for (const auto& w : writers) {
        for (const QString& path : w->paths()) {
            const QString folder = folderOf(path);
            if (common.isNull()) common = folder;
            // The climb also stops at "/" and wherever parentOf returns its input unchanged.
            while (common != folder && !folder.startsWith(common + QLatin1Char('/')) && common != QLatin1String("/")) {
                const QString up = parentOf(common);
                if (up == common) break;
                common = up;
            }
        }
    }
    return common;
}

PartitionValue::Kind valueKind(const db::Column& c) {
    if (c.type == Type::Integer) return PartitionValue::Kind::Integer;
    if (c.type == Type::Float || c.type == Type::Double) return PartitionValue::Kind::Float;
    return PartitionValue::Kind::Text;
}

QStringList namesOf(const std::vector<db::Column>& columns) {
    QStringList names;
    for (const db::Column& c : columns) names << c.name;
    return names;
}

// The snapshot of the run numbered `number`, as the journal keeps it.
ManifestSnapshot snapshotOf(const std::vector<JournalRun>& runs, int number) {
    // Fields the journal does not hold stay default: no binlog position for a run without a
    // snapshot, and a default snapshot for a number that no run has. If several runs share the
    // number, the last one wins.
    ManifestSnapshot snapshot;
    for (const JournalRun& r : runs)
        if (r.number == number) {
            snapshot.started = r.started;
            if (r.snapshot) snapshot.binlog = BinlogPosition{r.snapshot->binlogFile, r.snapshot->binlogPosition};
        }
    return snapshot;
}

// A resumed export's files, from `first` on, each with the index of the
// snapshot its run read it in; only the runs that wrote some are listed.
void nameSnapshots(Manifest& m, const PartWriter& writer, std::size_t first) {
    // Runs get snapshot indices in the order their first part appears, continuing after those
    // already in `m`; a part without a run counts as run 0. From `first` on, `m.files` must follow
    // written() one for one, as manifest() appends them.
    const std::vector<WrittenPart> parts = writer.written();
    const std::vector<JournalRun> runs = writer.runs();
    std::map<int, int> index;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const int run = parts[i].run.value_or(0);
        const auto [at, added] = index.try_emplace(run, static_cast<int>(m.snapshots.size()));
        if (added) m.snapshots.push_back(snapshotOf(runs, run));
        m.files[first + i].snapshot = at->second;
    }
}

}  // namespace

// The start time is taken here in UTC, so the manifest's started field marks when this object was
// made, not when manifest() runs.
ManifestFacts::ManifestFacts(const ExportRequest& request)
    : request_(request), started_(QDateTime::currentDateTimeUtc()) {}

std::optional<BinlogPosition> snapshotPosition(ServerSession& session) {
    try {
        // Both status values are read in one row; an empty file name means the server gives no
        // position.
        const auto row = session.keyValue(QStringLiteral(
            "SELECT (SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = "
            "'BINLOG_SNAPSHOT_FILE'), (SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE "
            "VARIABLE_NAME = 'BINLOG_SNAPSHOT_POSITION')"));
        if (row && row->size() == 2 && !row->front().isEmpty())
            return BinlogPosition{QString::fromUtf8(row->front()), row->back().toLongLong()};
    } catch (const core::Failure& f) {
        // A server without these figures has no position to give.
        if (f.kind() != core::ErrorKind::Server) throw;
    }
    return std::nullopt;
}

// The snapshot position is stored before the early return, so it is kept even when every item is a
// query.
void ManifestFacts::readServer(ServerSession& session) {
    snapshot_ = snapshotPosition(session);
    QStringList tables;
    for (const ExportItem& item : request_.items)
        if (const auto* t = std::get_if<TableSource>(&item.source)) tables << db::quoteString(t->table);
    if (tables.isEmpty()) return;
    // One aggregate row holds every column of the named tables as [table, column, type] triples,
    // stored below by table and column with the type uppercased.
    const auto types = session.keyValue(
        QStringLiteral("SELECT JSON_ARRAYAGG(JSON_ARRAY(TABLE_NAME, COLUMN_NAME, COLUMN_TYPE)) FROM "
                       "information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN (%1)")
            .arg(tables.join(QStringLiteral(", "))));
    if (!types || types->empty()) return;
    for (const QJsonValue& v : QJsonDocument::fromJson(types->front()).array()) {
        const QJsonArray c = v.toArray();
        columnTypes_[{c.at(0).toString(), c.at(1).toString()}] = c.at(2).toString().toUpper();
    }
}

// Counts as resumed only when resuming is on and earlier parts were kept; resuming with nothing
// kept reads in one snapshot and gets figures as usual.
bool ManifestFacts::resumed() const { return request_.resume.active && !request_.resume.kept.empty(); }

void ManifestFacts::readFigures(ServerSession& session, const std::vector<PartWriter*>& writers,
                                const std::vector<DatasetWriter*>& datasets) {
    // Rows read in several snapshots have no figure of one to stand for them.
    if (resumed()) return;
    for (const DatasetWriter* d : datasets) readFigure(session, *d);
    for (const auto& w : writers) {
        const auto* table = std::get_if<TableSource>(&w->item().source);
        if (!table) continue;
        QStringList columns;
        for (const db::Column& c : w->columns()) columns << c.name;
        // The statement is kept with the figure so that a later check can run the same text
        // against the server.
        ServerFigure figure{TableQuery(*table, QString()).checksum(table->range, columns), 0, {}, {}};
        const auto row = session.keyValue(figure.statement);
        // A reply that is not exactly rows and checksum leaves this writer without figures instead
        // of failing the export.
        if (!row || row->size() != 2) continue;
        figure.rows = row->front().toLongLong();
        figure.checksum = QString::fromLatin1(row->back());
        figures_[w] = figure;
    }
}

// Each partition's rows in one statement, grouped on the server and summed
// by folder here.
void ManifestFacts::readFigure(ServerSession& session, const DatasetWriter& dataset) {
    const auto* table = std::get_if<TableSource>(&dataset.item().source);
    if (!table) return;
    const QStringList keys = namesOf(dataset.keyColumns());
    // The statement covers the written columns plus the keys and is grouped by the keys;
    // partitionFigures sums its groups into one figure per folder.
    ServerFigure figure{TableQuery(*table, QString()).partitionChecksum(table->range, namesOf(dataset.columns()) + keys, keys),
                        0, {}, {}};
    quint64 all = 0;
    for (const auto& [path, f] : partitionFigures(session.keyValues(figure.statement), keys)) {
        figure.rows += f.rows;
        // The table's checksum is the XOR of the partitions', so folder order does not matter:
        // checksums 6 and 3 give 5, while rows 3 and 5 give 8.
        all ^= f.checksum;
        figure.partitions.push_back({path, f.rows, f.checksumText()});
    }
    figure.checksum = QString::number(all);
    datasetFigures_[&dataset] = figure;
}

std::vector<ManifestColumn> ManifestFacts::columnsOf(const QString& source, const std::vector<db::Column>& columns,
                                                     bool table) const {
    std::vector<ManifestColumn> all;
    const bool parquet = QLatin1String(request_.format.type->word) == QLatin1String("parquet");
    for (const db::Column& c : columns) {
        // The catalogue's words where the column is a table's own.
        const auto listed = columnTypes_.find({source, c.name});
        // The catalogue's type is used only when `table` is true and it has an entry for this
        // source and column; otherwise the type is derived from the column.
        const QString server = listed != columnTypes_.end() && table ? listed->second : serverType(c);
        // The third field is the Parquet type, or for any other format just the format's word.
        all.push_back({c.name, server, parquet ? parquetType(c) : QLatin1String(request_.format.type->word)});
    }
    return all;
}

ManifestSource ManifestFacts::sourceOf(const DatasetWriter& dataset) const {
    ManifestSource source;
    source.name = sourceName(dataset.item());
    source.columns = columnsOf(source.name, dataset.columns(), true);
    source.partitionBy = namesOf(dataset.keyColumns());
    source.names = dataset.names();
    if (const auto figure = datasetFigures_.find(&dataset); figure != datasetFigures_.end())
        source.server = figure->second;
    return source;
}

// Its files by path, so the list does not follow which partition's rows
// came first.
void ManifestFacts::addDataset(Manifest& m, const DatasetWriter& dataset) const {
    m.sources.push_back(sourceOf(dataset));
    std::vector<DatasetPart> parts = dataset.written();
    std::sort(parts.begin(), parts.end(),
              [](const DatasetPart& a, const DatasetPart& b) { return a.part.path < b.part.path; });
    for (const DatasetPart& p : parts) {
        std::vector<PartitionValue> values;
        for (std::size_t i = 0; i < p.values.size(); ++i) {
            // Each value is paired with the key column at its index, so a part must hold no more
            // values than the dataset has key columns.
            const db::Column& key = dataset.keyColumns()[i];
            values.push_back({key.name, p.values[i], valueKind(key)});
        }
        // The path is cut by length, so m.folder and a slash must begin it.
        m.files.push_back({p.part.path.mid(m.folder.size() + 1), m.sources.back().name, p.part.rows, p.part.bytes,
                           p.part.sha256, std::nullopt, std::move(values), std::nullopt});
    }
}

ManifestSource ManifestFacts::sourceOf(const PartWriter& writer, const QString& folder) const {
    ManifestSource source;
    source.name = sourceName(writer.item());
    source.columns =
        columnsOf(source.name, writer.columns(), std::holds_alternative<TableSource>(writer.item().source));
    // A part number no export reaches marks where {part} goes.
    const QString marker = partText(987654321);
    QString names = relativeTo(folder, spreadPath(request_, writer.item().outputPath, 987654321));
    if (request_.spread.splits()) names.replace(marker, QStringLiteral("{part}"));
    source.names = names;
    if (const auto figure = figures_.find(&writer); figure != figures_.end()) source.server = figure->second;
    return source;
}

Manifest ManifestFacts::manifest(const std::vector<PartWriter*>& writers,
                                 const std::vector<DatasetWriter*>& datasets) const {
    Manifest m;
    // With any dataset, every path is taken relative to the first dataset's root; otherwise
    // relative to the deepest folder that all written files share.
    m.folder = datasets.empty() ? commonFolder(writers) : datasets.front()->root();
    m.fileType = QLatin1String(request_.format.type->word);
    m.tool = request_.manifest.tool;
    m.command = request_.manifest.command;
    m.started = started_;
    m.finished = QDateTime::currentDateTimeUtc();
    // A resumed export names its snapshots per file instead, through nameSnapshots.
    if (!resumed()) m.snapshot = snapshot_;
    // Ambiguous values are summed over all writers, so a single one in any file makes unquoted
    // text uncountable for the whole manifest.
    long long ambiguous = 0;
    for (const DatasetWriter* d : datasets) {
        ambiguous += d->ambiguousValues();
        addDataset(m, *d);
    }
    for (const auto& w : writers) {
        ambiguous += w->ambiguousValues();
        m.sources.push_back(sourceOf(*w, m.folder));
        const std::size_t first = m.files.size();
        for (const WrittenPart& part : w->written())
            m.files.push_back({relativeTo(m.folder, part.path), m.sources.back().name, part.rows, part.bytes,
                               part.sha256, rangeOf(w->item()), std::nullopt, std::nullopt});
        if (resumed()) nameSnapshots(m, *w, first);
    }
    m.rowsBy = countingWord(countingOf(request_, ambiguous));
    const bool text = QLatin1String(request_.format.type->word) == QLatin1String("text");
    // Only text records a header line; other formats record none even when headerLine is set.
    m.headerLines = text && request_.headerLine ? 1 : 0;
    return m;
}

}  // namespace exporter
