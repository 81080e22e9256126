#include "export/OutputWriter.h"

#include "db/RecordSet.h"
#include "export/FileTypes.h"
#include "export/Sink.h"

#include <algorithm>

namespace exporter {

OutputWriter::OutputWriter(const ExportRequest& request, const ExportItem& item, std::stop_token stop)
    : request_(request), item_(item) {
    file_.setStop(std::move(stop));
}

OutputWriter::~OutputWriter() = default;

void OutputWriter::open(const std::vector<db::Column>& columns) {
    file_.open(item_.outputPath);
    try {
        sink_ = makeSink({request_, item_, columns, file_});
        sink_->start();
    } catch (...) {
        file_.discard();
        throw;
    }
}

void OutputWriter::header() { sink_->header(); }

StreamOutcome OutputWriter::stream(db::RecordSet& rows, const std::function<void(long long)>& progress) {
    return streamRows(rows, *sink_, progress, file_.stopToken());
}

void OutputWriter::finish() {
    sink_->finish();
    ambiguousValues_ = sink_->ambiguousValues();
    warnings_ = sink_->warnings();
    // A finished file holds no memory but its descriptor while it waits
    // for the others.
    sink_.reset();
    file_.finishWriting();
}

long long OutputWriter::bytes() const {
    // A type that writes its file by name (a workbook) appends nothing.
    return static_cast<long long>(std::max(file_.size(), file_.sizeOnDisk()));
}

}  // namespace exporter
