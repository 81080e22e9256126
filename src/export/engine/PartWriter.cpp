/*
 * Writes one item's rows into a single file or, under a split, into numbered parts, each with its
 * own target, buffer, optional compressor and format sink. Rows arrive through stream, row or
 * write; under a split each row first calls nextPartIfFull, which finishes the full part and parks
 * its target before openPart begins the next. finishPart appends each part's bytes, rows and sent
 * bytes to vectors indexed like targets_ and paths_. When journaled, it also makes the part
 * durable in the staging folder and appends it to the journal. After the commit, removeOlderParts
 * deletes an earlier export's parts numbered past this one's.
 */
#include "export/engine/PartWriter.h"

#include "db/RecordSet.h"
#include "export/engine/FileNames.h"
#include "export/formats/FileTypes.h"
#include "export/formats/FormattedRows.h"
#include "export/output/Compressor.h"
#include "export/output/HashingTarget.h"
#include "export/output/OutputTarget.h"
#include "export/output/S3Location.h"
#include "export/output/StagedFileTarget.h"
#include "export/output/StagedObjectTarget.h"
#include "export/output/TargetBuffer.h"
#include "export/output/TargetPath.h"
#include "export/formats/RowKeys.h"
#include "export/source/TableKey.h"
#include "core/Failure.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <numeric>
#include <unistd.h>

namespace exporter {

// The sink a split file's rows go through: the part's own, and a new part
// begun before the row after a full one. Only a split pays for it.
class PartWriter::Parts : public Sink {
public:
    // Holds the writer by reference, so it lives only for one stream() call, on its stack.
    explicit Parts(PartWriter& writer) : writer_(writer) {}

    // No-ops: openPart already calls start and, where wanted, header on each part's own sink.
    void start() override {}
    void header() override {}
    void row(const char* const* values, const unsigned long* lengths) override {
        // The check comes before the row, so a new part is begun only when another row actually
        // arrives; a last part that is exactly full never leaves an empty part after it.
        writer_.nextPartIfFull();
        writer_.sink_->row(values, lengths);
        // keyAt_ is set only when journaled; the key is copied on every row because any row may
        // turn out to be its part's last.
        if (!writer_.keyAt_.empty()) writer_.keepKey(values, lengths);
        ++writer_.partRows_;
        // Judged after the row: with splitRows 1000, row 1000 sets full_ and row 1001 opens part
        // 2.
        writer_.full_ = writer_.partFull();
    }
    void finish() override {}

private:
    PartWriter& writer_;
};

namespace {

QString stagedPath(const ExportRequest& request, const QString& path) {
    // Only the file name is kept, placed under the resume folder.
    return QDir(request.resume.folder).filePath(QFileInfo(path).fileName());
}

// A part staged to be put in place: a local file, or an object uploaded then.
std::unique_ptr<OutputTarget> stagedTarget(const ExportRequest& request, const QString& path,
                                           const TargetOpener& opener, std::stop_token stop, bool inPlace = false) {
    // A bucket URL is staged as a local file to be uploaded to the URL; a local path is staged
    // beside its resolved target.
    if (S3Location::isUrl(path))
        return std::make_unique<StagedObjectTarget>(QFile::encodeName(stagedPath(request, path)), path, opener,
                                                    std::move(stop));
    return std::make_unique<StagedFileTarget>(QFile::encodeName(stagedPath(request, path)),
                                              TargetPath::examine(path).resolved, inPlace);
}

}  // namespace

PartWriter::PartWriter(const ExportRequest& request, const ExportItem& item, const TargetOpener& targets,
                       std::stop_token stop)
    : request_(request), item_(item), opener_(targets), stop_(std::move(stop)) {
    // Unjournaled, journal_ stays empty and parts are opened at their own paths.
    if (!request_.resume.active) return;
    // The journal starts from the parts and runs kept by earlier runs; its range stays empty until
    // journal() sets it.
    journal_ = Journal{request_.resume.options, std::nullopt, request_.resume.runs, request_.resume.kept, {}};
    // One staged target per kept part, numbered 1 on, so staged_ and paths_ begin with the kept
    // parts and a new part is numbered after them.
    for (std::size_t i = 0; i < journal_->parts.size(); ++i) {
        const QString path = spreadPath(request_, item_.outputPath, static_cast<long long>(i) + 1);
        staged_.push_back(stagedTarget(request_, path, opener_, stop_, journal_->parts[i].inPlace));
        paths_ << path;
    }
}

// discard is noexcept, so destruction during unwinding cannot throw again.
PartWriter::~PartWriter() { discard(); }

void PartWriter::journal(JournalRun run, std::optional<KeyRange> bounds) {
    run_ = std::move(run);
    if (journal_) journal_->range = std::move(bounds);
}

void PartWriter::open(const std::vector<db::Column>& columns) {
    columns_ = columns;
    if (journal_) {
        // A journaled item must come from a table: std::get throws std::bad_variant_access
        // otherwise.
        const std::vector<KeyColumn>& key = std::get<TableSource>(item_.source).range.key;
        const auto at = keyPositions(columns_, key);
        // Fails before any file is opened or any journal head is written.
        if (!at || at->empty()) {
            QStringList names;
            for (const KeyColumn& k : key) names << k.name;
            throw core::Failure(core::UsageError::ResumeKey,
                                QStringLiteral("A journaled export needs the key (%1) among the file's columns, "
                                               "as UTF-8 or ASCII where it is text.")
                                    .arg(names.join(QStringLiteral(", "))));
        }
        keyAt_ = *at;
        // Parts kept from an earlier run: the next begins with its first row.
        if (!staged_.empty()) {
            // No part opened yet: sink_ stays null, so the first row's nextPartIfFull skips
            // finishPart and opens the next numbered part. The journal head is not written again.
            full_ = true;
            return;
        }
        QString error;
        if (!writeJournalHead(request_.resume.folder, *journal_, error))
            throw core::Failure(core::fileError(EIO), error);
    }
    openPart();
}

long long PartWriter::partCount() const {
    // Journaled, staged_ holds the kept and finished parts but not the open one; unjournaled,
    // targets_ holds every part begun. Either way openPart's partCount() + 1 numbers the new part
    // before it is pushed.
    return static_cast<long long>(journal_ ? staged_.size() : targets_.size());
}

void PartWriter::keepKey(const char* const* values, const unsigned long* lengths) {
    lastKey_.clear();
    appendRowKey(lastKey_, values, lengths, keyAt_);
}

void PartWriter::openPart() {
    const QString path = spreadPath(request_, item_.outputPath, partCount() + 1);
    // A journaled part is opened at its staging name, while paths_ keeps its final path.
    std::unique_ptr<OutputTarget> opened = opener_.open(journal_ ? stagedPath(request_, path) : path, stop_);
    // Hashing is added only for a manifest or a journal, so hashes_ may be empty or shorter than
    // targets_.
    if (request_.manifest.write || journal_) {
        auto hashing = std::make_unique<HashingTarget>(std::move(opened));
        hashes_.push_back(hashing.get());
        opened = std::move(hashing);
    }
    targets_.push_back(std::move(opened));
    paths_ << path;
    OutputTarget& target = *targets_.back();
    const FormatOptions& format = request_.format;
    // Over several connections the compression keeps up with them: each
    // buffer compressed apart, on as many threads.
    std::unique_ptr<Compressor> compressor;
    // Only a type that takes stream compression gets a compressor, run on as many threads as the
    // spread has jobs.
    if (format.compression != Compression::None && format.type->streamCompression)
        compressor = std::make_unique<Compressor>(format.compression, format.compressionLevel, request_.spread.jobs,
                                                  target, stop_);
    buffer_ = std::make_unique<TargetBuffer>(target, std::move(compressor));
    sink_ = format.type->makeSink({request_, item_, columns_, *buffer_, buffer_->localPath()});
    sink_->start();
    // Once header() has been called, every later part repeats the header.
    if (headerLine_) sink_->header();
    partRows_ = 0;
    full_ = false;
}

void PartWriter::header() {
    headerLine_ = true;
    if (sink_) sink_->header();
}

bool PartWriter::partFull() const {
    const Spread& s = request_.spread;
    // A splitRows of 0 or less sets no row limit.
    if (s.splitRows > 0 && partRows_ >= s.splitRows) return true;
    if (s.splitBytes <= 0) return false;
    const long long own = sink_->partBytes();
    // Prefers the sink's own count when it reports one (zero or more); otherwise the buffer's size
    // is used. With splitBytes 1000000 and 1000200 bytes buffered, the part is full.
    return (own >= 0 ? own : static_cast<long long>(buffer_->size())) >= s.splitBytes;
}

void PartWriter::nextPartIfFull() {
    if (!full_) return;
    // sink_ is null when open() returned early for kept parts, so there is nothing to finish.
    if (sink_) {
        finishPart();
        // A finished part waits for the others without its descriptor.
        targets_.back()->park();
    }
    openPart();
}

StreamOutcome PartWriter::stream(db::RecordSet& rows, const std::function<void(long long)>& progress) {
    // Unsplit: rows go straight into the part's sink, and the streamed count becomes its row
    // count.
    if (!request_.spread.splits()) {
        const StreamOutcome streamed = streamRows(rows, *sink_, progress, stop_);
        partRows_ = streamed.rows;
        return streamed;
    }
    Parts parts(*this);
    return streamRows(rows, parts, progress, stop_);
}

void PartWriter::row(const char* const* values, const unsigned long* lengths) {
    sink_->row(values, lengths);
    ++partRows_;
}

void PartWriter::write(const FormattedRows& rows, const ValueCounts& counts) {
    const std::size_t count = rows.count();
    if (!request_.spread.splits()) {
        sink_->merger()->formatted(rows, 0, count);
        partRows_ += static_cast<long long>(count);
    } else {
        // One row at a time, so a part can end at any row of the batch.
        for (std::size_t r = 0; r < count; ++r) {
            nextPartIfFull();
            sink_->merger()->formatted(rows, r, r + 1);
            ++partRows_;
            full_ = partFull();
            // The key is copied only where a part ends or the batch ends; both are the moments
            // journalPart might next run.
            if (!keyAt_.empty() && (full_ || r + 1 == count)) lastKey_.assign(rows.key(r));
        }
    }
    // All of the batch's counts go to the sink open now, even where rows fell into earlier parts;
    // counts_ sums every part's counts, so the total is the same.
    sink_->merger()->absorb(counts);
}

void PartWriter::finishPart() {
    // The sink's closing bytes go into the buffer before its size is taken. The buffer is finished
    // afterwards, so bytesSent includes the compressor's last output.
    sink_->finish();
    counts_ += sink_->counts();
    warnings_ << sink_->warnings();
    sizes_.push_back(buffer_->size());
    rows_.push_back(partRows_);
    // A finished part holds nothing but its target while it waits for the
    // others: no sink, no buffer, no compressor.
    sink_.reset();
    buffer_->finish();
    sent_.push_back(buffer_->bytesSent());
    buffer_.reset();
    if (journal_) journalPart();
}

void PartWriter::journalPart() {
    const HashingTarget& hash = *hashes_.back();
    // Durable under its staging name before the journal lists it.
    targets_.back()->commitAlone();
    const QString path = paths_.back();
    // hash.size counts the bytes that reached the target, after any compression.
    const JournaledPart part{QFileInfo(path).fileName(), rows_.back(), static_cast<long long>(hash.size()),
                             hash.sha256(), rowKey(lastKey_), run_.number};
    QString error;
    // The run's line is written with its first part only; later parts pass null.
    if (!appendToJournal(request_.resume.folder, runJournaled_ ? nullptr : &run_, part, error))
        throw core::Failure(core::fileError(EIO), error);
    if (!runJournaled_) journal_->runs.push_back(run_);
    runJournaled_ = true;
    journal_->parts.push_back(part);
    // The finished part gets a staged target at its final path, like the kept ones, for the commit
    // to move.
    staged_.push_back(stagedTarget(request_, path, opener_, stop_));
}

void PartWriter::finish() {
    // Nothing to do if the last part is already finished, or if no part was ever opened.
    if (sink_) finishPart();
}

void PartWriter::park() {
    // Only the last target can still hold a descriptor; earlier ones were parked when they filled.
    if (!targets_.empty()) targets_.back()->park();
}

void PartWriter::discard() noexcept {
    sink_.reset();
    // The buffer is abandoned before it is freed, so its unfinished output is not flushed.
    if (buffer_) buffer_->abandon();
    buffer_.reset();
    for (const auto& t : targets_) t->discard();
    for (const auto& t : staged_) t->discard();
}

std::vector<OutputTarget*> PartWriter::targets() const {
    std::vector<OutputTarget*> all;
    // Journaled, the staged targets are the ones the commit moves; targets_ wrote under staging
    // names.
    if (journal_) {
        for (const auto& t : staged_) all.push_back(t.get());
        return all;
    }
    for (const auto& t : targets_) all.push_back(t.get());
    return all;
}

long long PartWriter::bytesSoFar() const {
    const std::size_t done = std::accumulate(sizes_.begin(), sizes_.end(), std::size_t{0});
    return static_cast<long long>(done + (buffer_ ? buffer_->size() : 0));
}

long long PartWriter::bytes() const {
    long long sum = 0;
    if (journal_) {
        for (const JournaledPart& p : journal_->parts) sum += p.bytes;
        return sum;
    }
    // A type that writes its file by name (a workbook) appends nothing.
    for (std::size_t i = 0; i < sent_.size(); ++i)
        sum += static_cast<long long>(std::max(sent_[i], targets_[i]->sizeOnDisk()));
    return sum;
}

std::vector<WrittenPart> PartWriter::written() const {
    std::vector<WrittenPart> parts;
    if (journal_) {
        // Journal parts and paths_ grew together from the kept parts, so index i names the same
        // part in both.
        for (std::size_t i = 0; i < journal_->parts.size(); ++i) {
            const JournaledPart& p = journal_->parts[i];
            parts.push_back({paths_[static_cast<qsizetype>(i)], p.rows, p.bytes, p.sha256, p.run});
        }
        return parts;
    }
    for (std::size_t i = 0; i < sent_.size(); ++i)
        parts.push_back({paths_[static_cast<qsizetype>(i)], rows_[i],
                         static_cast<long long>(std::max(sent_[i], targets_[i]->sizeOnDisk())),
                         i < hashes_.size() ? hashes_[i]->sha256() : QByteArray(), std::nullopt});
    return parts;
}

std::vector<JournalRun> PartWriter::runs() const { return journal_ ? journal_->runs : std::vector<JournalRun>(); }

QStringList PartWriter::warnings() const {
    QStringList all = warnings_;
    // What the new files could not keep of the old ones' properties.
    for (const auto& t : targets_) all << t->warnings();
    return all;
}

// The files of parts after `written` that an earlier export left, by number:
// those beside the first part, and those a walk from written + 1 finds (for
// a {part} in a folder's name). A loader that deletes the parts it has read
// leaves gaps, so no gap ends the search.
std::map<long long, QString> PartWriter::olderParts(long long written) const {
    std::map<long long, QString> parts;
    const QString first = spreadPath(request_, item_.outputPath, 1);
    // Everything up to the last '/', or empty when the path has none, which then means the current
    // folder.
    const QString beside = first.left(first.lastIndexOf(QLatin1Char('/')) + 1);
    const QDir folder(beside.isEmpty() ? QStringLiteral(".") : beside);
    // Hidden and system files are listed too, so no old part is missed.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const long long part = partNumberOf(request_, item_.outputPath, beside + name);
        if (part > written) parts.emplace(part, beside + name);
    }
    // The walk stops at the first missing number; emplace keeps any entry the listing already
    // found.
    for (long long part = written + 1;; ++part) {
        const QString path = spreadPath(request_, item_.outputPath, part);
        if (!QFileInfo(path).isFile()) break;
        parts.emplace(part, path);
    }
    return parts;
}

// In a bucket: the objects beside the first part whose part number is
// beyond the last written (a {part} in a folder's name is not looked for).
std::map<long long, QString> PartWriter::olderObjects(long long written) const {
    std::map<long long, QString> parts;
    const QString first = spreadPath(request_, item_.outputPath, 1);
    const QString beside = first.left(first.lastIndexOf(QLatin1Char('/')) + 1);
    for (const QString& url : opener_.objectsUnder(beside, stop_)) {
        // Keeps only objects directly in that folder: a URL whose last '/' lies deeper is skipped.
        if (url.lastIndexOf(QLatin1Char('/')) + 1 != beside.size()) continue;
        const long long part = partNumberOf(request_, item_.outputPath, url);
        if (part > written) parts.emplace(part, url);
    }
    return parts;
}

void PartWriter::removeOlderParts() {
    // An unsplit item writes one file at its own path, so there are no numbered parts to clear.
    if (!request_.spread.splits()) return;
    const long long written = partCount();
    QStringList removed;
    QString left;
    if (S3Location::isUrl(item_.outputPath)) {
        // After this export's objects, its manifest and marker are in place:
        // a failure here leaves the old objects, and says so.
        try {
            for (const auto& [part, url] : olderObjects(written)) {
                opener_.removeObject(url, stop_);
                removed << url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
            }
        } catch (const core::Failure& f) {
            left = QStringLiteral("Parts of an earlier export are left: %1").arg(f.description());
        }
    }
    // For a bucket, the local walk gets an empty map, so only the object loop above deletes
    // anything.
    for (const auto& [part, path] : S3Location::isUrl(item_.outputPath) ? std::map<long long, QString>()
                                                                          : olderParts(written)) {
        const QFileInfo info(path);
        // A part that has gone or cannot be unlinked is skipped silently, not reported.
        if (!info.isFile() || ::unlink(QFile::encodeName(path).constData()) != 0) continue;
        removed << info.fileName();
    }
    // The maps are ordered by part number, so the first and last names span the parts removed.
    if (removed.size() == 1)
        warnings_ << QStringLiteral("Removed %1, a part of an earlier export.").arg(removed.front());
    else if (!removed.isEmpty())
        warnings_ << QStringLiteral("Removed %1 to %2, parts of an earlier export.").arg(removed.front(), removed.back());
    // What went, then what stays, as for a dataset.
    if (!left.isEmpty()) warnings_ << left;
}

}  // namespace exporter
