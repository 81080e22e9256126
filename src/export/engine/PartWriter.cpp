#include "export/engine/PartWriter.h"

#include "db/RecordSet.h"
#include "export/engine/FileNames.h"
#include "export/formats/FileTypes.h"
#include "export/formats/FormattedRows.h"
#include "export/formats/Sink.h"

#include <QFileInfo>

#include <algorithm>
#include <unistd.h>

namespace exporter {

// The sink a split file's rows go through: the part's own, and a new part
// begun before the row after a full one. Only a split pays for it.
class PartWriter::Parts : public Sink {
public:
    explicit Parts(PartWriter& writer) : writer_(writer) {}

    void start() override {}
    void header() override {}
    void row(const char* const* values, const unsigned long* lengths) override {
        writer_.nextPartIfFull();
        writer_.sink_->row(values, lengths);
        ++writer_.partRows_;
        writer_.full_ = writer_.partFull();
    }
    void finish() override {}
    void formatted(const FormattedRows&, std::size_t, std::size_t) override {}

private:
    PartWriter& writer_;
};

PartWriter::PartWriter(const ExportRequest& request, const ExportItem& item, std::stop_token stop)
    : request_(request), item_(item), stop_(std::move(stop)) {}

PartWriter::~PartWriter() = default;

void PartWriter::open(const std::vector<db::Column>& columns) {
    columns_ = columns;
    openPart();
}

void PartWriter::openPart() {
    files_.push_back(std::make_unique<OutputFile>());
    OutputFile& file = *files_.back();
    file.setStop(stop_);
    file.open(spreadPath(request_, item_.outputPath, static_cast<long long>(files_.size())));
    try {
        sink_ = makeSink({request_, item_, columns_, file});
        sink_->start();
        if (headerLine_) sink_->header();
    } catch (...) {
        file.discard();
        throw;
    }
    partRows_ = 0;
    full_ = false;
}

void PartWriter::header() {
    headerLine_ = true;
    sink_->header();
}

bool PartWriter::partFull() const {
    const Spread& s = request_.spread;
    if (s.splitRows > 0 && partRows_ >= s.splitRows) return true;
    if (s.splitBytes <= 0) return false;
    const long long own = sink_->partBytes();
    return (own >= 0 ? own : static_cast<long long>(files_.back()->size())) >= s.splitBytes;
}

void PartWriter::nextPartIfFull() {
    if (!full_) return;
    finishPart();
    // A finished part waits for the others without its descriptor.
    files_.back()->park();
    openPart();
}

StreamOutcome PartWriter::stream(db::RecordSet& rows, const std::function<void(long long)>& progress) {
    if (!request_.spread.splits()) return streamRows(rows, *sink_, progress, stop_);
    Parts parts(*this);
    return streamRows(rows, parts, progress, stop_);
}

void PartWriter::write(const FormattedRows& rows, const Sink& formatter) {
    const std::size_t count = rows.count();
    if (!request_.spread.splits()) {
        sink_->formatted(rows, 0, count);
    } else {
        for (std::size_t r = 0; r < count; ++r) {
            nextPartIfFull();
            sink_->formatted(rows, r, r + 1);
            ++partRows_;
            full_ = partFull();
        }
    }
    sink_->absorb(formatter);
}

void PartWriter::finishPart() {
    sink_->finish();
    ambiguousValues_ += sink_->ambiguousValues();
    warnings_ << sink_->warnings();
    // A finished file holds no memory but its descriptor while it waits
    // for the others.
    sink_.reset();
    files_.back()->finishWriting();
    done_ += files_.back()->size();
}

void PartWriter::finish() { finishPart(); }

std::vector<OutputFile*> PartWriter::files() const {
    std::vector<OutputFile*> all;
    for (const auto& f : files_) all.push_back(f.get());
    return all;
}

long long PartWriter::bytes() const {
    long long sum = 0;
    // A type that writes its file by name (a workbook) appends nothing.
    for (const auto& f : files_) sum += static_cast<long long>(std::max(f->size(), f->sizeOnDisk()));
    return sum;
}

void PartWriter::removeOlderParts() {
    if (!request_.spread.splits()) return;
    QStringList removed;
    for (long long part = static_cast<long long>(files_.size()) + 1;; ++part) {
        const QString path = spreadPath(request_, item_.outputPath, part);
        const QFileInfo info(path);
        if (!info.isFile() || ::unlink(QFile::encodeName(path).constData()) != 0) break;
        removed << info.fileName();
    }
    if (removed.size() == 1)
        warnings_ << QStringLiteral("Removed %1, a part of an earlier export.").arg(removed.front());
    else if (!removed.isEmpty())
        warnings_ << QStringLiteral("Removed %1 to %2, parts of an earlier export.").arg(removed.front(), removed.back());
}

}  // namespace exporter
