#include "export/engine/DatasetWriter.h"

#include "core/Error.h"
#include "core/Failure.h"
#include "export/engine/FileNames.h"
#include "export/engine/HivePaths.h"
#include "export/engine/PartWriter.h"
#include "export/formats/FileTypes.h"
#include "export/formats/RawRowSink.h"
#include "export/formats/Sink.h"
#include "export/output/S3Location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace exporter {
namespace {

// What the open parts' Parquet row groups hold together at most, and what
// one holds at least, so that no column's pages are split too finely.
constexpr std::size_t kRowGroupBudget = std::size_t{256} << 20;
constexpr std::size_t kLeastRowGroupBytes = std::size_t{1} << 20;
// A part's Parquet pages: each of its columns fills one while its row
// group grows, and with many parts at once large pages are memory that is
// touched once and given up, which costs more than the smaller pages do.
constexpr std::size_t kPartPageBytes = std::size_t{64} << 10;

// A part's name ending, with its compression's: delimited text is .csv
// with commas, .tsv with tabs, as readers that go by the ending expect.
QString partEnding(const ExportRequest& r) {
    const QString ending = fileExtension(r);
    const qsizetype own = qsizetype(std::strlen(r.format.type->endings.front())) - 1;
    for (const NamedPreset& named : r.format.type->namedPresets)
        if (r.separator == QLatin1String(named.separator ? named.separator : ","))
            return QLatin1String(named.ending).mid(1) + ending.mid(own);
    return ending;
}

}  // namespace

// The sink the result's rows go through: each to its partition's part.
class DatasetWriter::Router : public Sink {
public:
    explicit Router(DatasetWriter& writer) : writer_(writer) {}
    void start() override {}
    void header() override {}
    void row(const char* const* values, const unsigned long* lengths) override { writer_.route(values, lengths); }
    void finish() override {}

private:
    DatasetWriter& writer_;
};

DatasetWriter::DatasetWriter(const ExportRequest& request, const ExportItem& item, const TargetOpener& targets,
                             std::stop_token stop)
    : request_(request),
      parts_(request),
      item_(item),
      opener_(targets),
      stop_(std::move(stop)),
      root_(item.outputPath) {
    while (root_.size() > 1 && root_.endsWith(QLatin1Char('/'))) root_.chop(1);
    const auto open = static_cast<std::size_t>(std::max(1, request.partitioning.openWriters));
    if (parts_.format.rowGroupBytes == 0) parts_.format.rowGroupBytes = std::max(kLeastRowGroupBytes, kRowGroupBudget / open);
    if (parts_.format.pageBytes == 0) parts_.format.pageBytes = kPartPageBytes;
}

DatasetWriter::~DatasetWriter() { discard(); }

void DatasetWriter::open(const std::vector<db::Column>& columns) {
    std::vector<bool> isKey(columns.size(), false);
    for (const QString& name : request_.partitioning.columns) {
        const auto found = std::find_if(columns.begin(), columns.end(), [&](const db::Column& c) {
            return c.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (found == columns.end())
            throw core::Failure(core::UsageError::PartitionColumn,
                                QStringLiteral("The partition column \"%1\" is not among the exported columns.")
                                    .arg(name));
        keys_.push_back(static_cast<std::size_t>(found - columns.begin()));
        keyNames_ << found->name;  // as the server spells it, as readers will
        keyColumns_.push_back(*found);
        isKey[keys_.back()] = true;
    }
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (!isKey[i]) {
            kept_.push_back(i);
            columns_.push_back(columns[i]);
        }
    if (kept_.empty())
        throw core::Failure(core::UsageError::PartitionColumn,
                            QStringLiteral("Every exported column is a partition column: the files would hold none."));
    values_.resize(kept_.size());
    lengths_.resize(kept_.size());
    resultColumns_ = columns.size();
}

StreamOutcome DatasetWriter::stream(db::RecordSet& rows, const std::function<void(long long)>& progress) {
    Router router(*this);
    return streamRows(rows, router, progress, stop_);
}

void DatasetWriter::write(const FormattedRows& rows, const ValueCounts&) {
    Router router(*this);
    replayRawRows(rows, 0, rows.count(), resultColumns_, router);
}

void DatasetWriter::route(const char* const* values, const unsigned long* lengths) {
    Partition& p = partitionOf(values, lengths);
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        values_[i] = values[kept_[i]];
        lengths_[i] = lengths[kept_[i]];
    }
    const bool room = static_cast<int>(recent_.size()) < std::max(1, request_.partitioning.openWriters);
    if (p.writer == nullptr && (room || request_.partitioning.heldBytes == 0)) begin(p);
    if (p.writer == nullptr) return hold(p);
    if (p.recent != recent_.begin()) recent_.splice(recent_.begin(), recent_, p.recent);
    p.writer->row(values_.data(), lengths_.data());
}

void DatasetWriter::hold(Partition& p) {
    if (p.held.empty()) {
        holding_.push_back(&p);
        // Room another partition gave up: memory touched already, and no
        // copying while it grows to what that one held.
        if (!spare_.empty() && p.held.capacity() == 0) {
            spareBytes_ -= spare_.back().capacity();
            p.held.swap(spare_.back());
            spare_.pop_back();
        }
    }
    const std::size_t before = p.held.size();
    appendRawRow(p.held, values_.data(), lengths_.data(), kept_.size());
    heldBytes_ += p.held.size() - before;
    if (heldBytes_ > request_.partitioning.heldBytes) releaseHeld(request_.partitioning.heldBytes / 2);
}

// The partitions holding most get their parts, until `keep` bytes at most
// are held: rows of a partition that comes seldom wait longest, and go to
// fewer, larger parts.
void DatasetWriter::releaseHeld(std::size_t keep) {
    std::sort(holding_.begin(), holding_.end(),
              [](const Partition* a, const Partition* b) { return a->held.size() > b->held.size(); });
    std::size_t released = 0;
    for (; released < holding_.size() && heldBytes_ > keep; ++released) {
        Partition& p = *holding_[released];
        begin(p);
        replayHeld(p);
    }
    holding_.erase(holding_.begin(), holding_.begin() + static_cast<std::ptrdiff_t>(released));
}

void DatasetWriter::replayHeld(Partition& p) {
    forEachRawRow(p.held.data(), p.held.data() + p.held.size(), kept_.size(),
                  [&p](const char* const* values, const unsigned long* lengths) { p.writer->row(values, lengths); });
    heldBytes_ -= p.held.size();
    p.held.clear();
    std::string room;
    room.swap(p.held);
    // As much room is kept for the partitions that wait next as may wait.
    if (spareBytes_ + room.capacity() <= request_.partitioning.heldBytes) {
        spareBytes_ += room.capacity();
        spare_.push_back(std::move(room));
    }
}

DatasetWriter::Partition& DatasetWriter::partitionOf(const char* const* values, const unsigned long* lengths) {
    key_.clear();
    for (const std::size_t k : keys_) {
        // A length before each value keeps ("ab", "c") apart from ("a", "bc").
        const unsigned long length = values[k] ? lengths[k] : 0;
        key_ += values[k] ? '\1' : '\0';
        key_.append(reinterpret_cast<const char*>(&length), sizeof length);
        if (values[k]) key_.append(values[k], length);
    }
    if (const auto known = byValues_.find(key_); known != byValues_.end()) return *known->second;
    QString folder;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (i > 0) folder += QLatin1Char('/');
        folder += hiveFolder(keyNames_[static_cast<qsizetype>(i)], values[keys_[i]], lengths[keys_[i]]);
    }
    // NULL and the empty value share Hive's default partition.
    Partition& p = partitions_[folder];
    if (p.folder.isEmpty()) {
        p.folder = folder;
        for (const std::size_t k : keys_)
            p.values.push_back(values[k] && lengths[k] > 0 ? std::optional(QByteArray(values[k], qsizetype(lengths[k])))
                                                           : std::nullopt);
    }
    byValues_.emplace(key_, &p);
    return p;
}

void DatasetWriter::begin(Partition& p) {
    if (static_cast<int>(recent_.size()) >= std::max(1, request_.partitioning.openWriters)) finishLeastRecent();
    makeFolders(p.folder);
    ++p.parts;
    const QString path = root_ + QLatin1Char('/') + p.folder + QStringLiteral("/part-") + partText(p.parts) +
                         QLatin1Char('.') + partEnding(request_);
    items_.push_back({item_.source, path});
    writers_.push_back(std::make_unique<PartWriter>(parts_, items_.back(), opener_, stop_));
    p.writer = writers_.back().get();
    partOf_.push_back(&p);
    p.writer->open(columns_);
    if (header_) p.writer->header();
    recent_.push_front(&p);
    p.recent = recent_.begin();
}

void DatasetWriter::finishLeastRecent() {
    Partition* p = recent_.back();
    recent_.pop_back();
    p->writer->finish();
    p->writer->park();
    p->writer = nullptr;
}

void DatasetWriter::finish() {
    releaseHeld(0);
    while (!recent_.empty()) finishLeastRecent();
}

// A file's temporary name lies beside it, so its folder is made first; the
// folders made are removed again when the export does not commit.
void DatasetWriter::makeFolders(const QString& folder) {
    if (S3Location::isUrl(root_)) return;
    QString path = root_;
    for (const QString& name : folder.split(QLatin1Char('/'))) {
        path += QLatin1Char('/') + name;
        if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) {
            madeFolders_ << path;
        } else if (errno != EEXIST || !QFileInfo(path).isDir()) {
            const int error = errno == EEXIST ? ENOTDIR : errno;
            throw core::Failure(core::fileError(error), QStringLiteral("Cannot make the folder %1: %2.")
                                                            .arg(path, QString::fromLocal8Bit(std::strerror(error))));
        }
    }
}

long long DatasetWriter::bytesSoFar() const { return sumOf(&PartWriter::bytesSoFar); }

long long DatasetWriter::sumOf(long long (PartWriter::*count)() const) const {
    long long sum = 0;
    for (const auto& w : writers_) sum += (*w.*count)();
    return sum;
}

std::vector<OutputTarget*> DatasetWriter::targets() const {
    std::vector<OutputTarget*> all;
    for (const auto& w : writers_)
        for (OutputTarget* t : w->targets()) all.push_back(t);
    return all;
}

QString DatasetWriter::names() const {
    QString names;
    for (const QString& key : keyNames_) names += hiveEscaped(key.toUtf8()) + QStringLiteral("={") + key + QStringLiteral("}/");
    return names + QStringLiteral("part-{part}.") + partEnding(request_);
}

std::vector<DatasetPart> DatasetWriter::written() const {
    std::vector<DatasetPart> all;
    for (std::size_t i = 0; i < writers_.size(); ++i)
        for (const WrittenPart& part : writers_[i]->written())
            all.push_back({part, partOf_[i]->folder, partOf_[i]->values});
    return all;
}

long long DatasetWriter::bytes() const { return sumOf(&PartWriter::bytes); }

QStringList DatasetWriter::paths() const {
    QStringList all;
    for (const auto& w : writers_) all << w->paths();
    return all;
}

long long DatasetWriter::ambiguousValues() const { return sumOf(&PartWriter::ambiguousValues); }

QRegularExpression DatasetWriter::partName() const {
    return QRegularExpression(QStringLiteral("^part-[0-9]{4,}\\.") + QRegularExpression::escape(partEnding(request_)) +
                              QLatin1Char('$'));
}

QStringList DatasetWriter::olderParts() const {
    QStringList found;
    const QRegularExpression part = partName();
    QStringList level{root_};
    for (qsizetype depth = 0; depth < request_.partitioning.columns.size(); ++depth) {
        QStringList inner;
        for (const QString& folder : level)
            for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
                if (name.contains(QLatin1Char('='))) inner << folder + QLatin1Char('/') + name;
        level = inner;
    }
    const QStringList written = paths();
    for (const QString& folder : level)
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            if (part.match(name).hasMatch() && !written.contains(folder + QLatin1Char('/') + name))
                found << folder + QLatin1Char('/') + name;
    return found;
}

// In a bucket: the objects of the partition folders, at their depth, of
// this type's part names, that this export did not write.
QStringList DatasetWriter::olderObjects() const {
    QStringList found;
    const QStringList written = paths();
    const auto depth = request_.partitioning.columns.size();
    for (const QString& url : opener_.objectsUnder(root_ + QLatin1Char('/'), stop_)) {
        const QStringList names = url.mid(root_.size() + 1).split(QLatin1Char('/'));
        if (names.size() != depth + 1 || !partName().match(names.back()).hasMatch() || written.contains(url)) continue;
        if (std::all_of(names.begin(), names.end() - 1, [](const QString& n) { return n.contains(QLatin1Char('=')); }))
            found << url;
    }
    return found;
}

void DatasetWriter::removeOlderParts() {
    if (S3Location::isUrl(root_)) {
        // After this export's objects, its manifest and marker are in place:
        // a failure here leaves the old objects, and says so.
        try {
            for (const QString& url : olderObjects()) {
                opener_.removeObject(url, stop_);
                removed_ << url;
            }
        } catch (const core::Failure& f) {
            failedRemoval_ = QStringLiteral("Parts of an earlier export are left: %1").arg(f.description());
        }
        return;
    }
    for (const QString& path : olderParts()) {
        if (::unlink(QFile::encodeName(path).constData()) != 0) continue;
        removed_ << path;
        // Its folders, where nothing else is left in them.
        for (QString folder = QFileInfo(path).path(); folder.size() > root_.size(); folder = QFileInfo(folder).path())
            if (::rmdir(QFile::encodeName(folder).constData()) != 0) break;
    }
}

QStringList DatasetWriter::warnings() const {
    QStringList all;
    if (removed_.size() == 1)
        all << QStringLiteral("Removed %1, a part of an earlier export.").arg(removed_.front().mid(root_.size() + 1));
    else if (!removed_.isEmpty())
        all << QStringLiteral("Removed %1 parts of an earlier export from %2.").arg(removed_.size()).arg(root_);
    if (!failedRemoval_.isEmpty()) all << failedRemoval_;
    for (const auto& w : writers_) all << w->warnings();
    // Every part says what it says of its own values: once is enough.
    all.removeDuplicates();
    return all;
}

void DatasetWriter::discard() noexcept {
    for (const auto& w : writers_) w->discard();
    for (auto it = madeFolders_.crbegin(); it != madeFolders_.crend(); ++it)
        ::rmdir(QFile::encodeName(*it).constData());
    madeFolders_.clear();
}

}  // namespace exporter
