#include "cli/ToolReport.h"

#include "export/OutputFile.h"

namespace cli {

QString failureLine(const core::Fault& f) {
    QString text = (f.explanation.isEmpty() ? f.description : f.explanation).simplified();
    // The server's words leave the tool's own remedy unsaid.
    if (text.startsWith(QLatin1String("No database selected")))
        text += QStringLiteral("; pass --database NAME");
    return QStringLiteral("stavrix-export: ") + text;
}

QString ambiguityWarning(long long values) {
    return QStringLiteral("warning: ") + QString::number(values) +
           QStringLiteral(" values contain the separator, a quotation mark or a line break; --quote needed keeps "
                          "them whole");
}

QString destinationText(const exporter::ExportRequest& request, const QString& outputFolder) {
    if (request.items.size() == 1) {
        const QString& path = request.items.front().outputPath;
        return exporter::OutputFile::isStandardOutput(path) ? QStringLiteral("standard output") : path;
    }
    return QStringLiteral("%1 files in %2").arg(request.items.size()).arg(outputFolder);
}

ToolReport::ToolReport(std::FILE* stream, bool progress, bool quiet, int columns) : stream_(stream), quiet_(quiet) {
    if (progress) line_.emplace(stream, columns);
}

void ToolReport::showItem(int index, int count, const QString& name) {
    if (line_) line_->item(index, count, name);
}

void ToolReport::showProgress(long long rows, long long estimate, long long bytes) {
    if (line_) line_->update(rows, estimate, bytes);
}

void ToolReport::showFinishing() {
    if (line_) line_->finishing();
}

int ToolReport::finish(const jobs::ExportResult& result) {
    const exporter::Outcome& o = result.outcome;
    if (line_) {
        line_->end();
        if (!o.failed() && o.replaced)
            std::fprintf(stream_, "%s\n",
                         summaryText(o.rows, o.bytes, line_->elapsedMs(), destination_).toLocal8Bit().constData());
    }
    if (o.fault) std::fprintf(stream_, "%s\n", (failureLine(*o.fault) + failureHint_).toLocal8Bit().constData());
    for (const QString& w : result.warnings)
        std::fprintf(stream_, "stavrix-export: warning: %s\n", w.simplified().toLocal8Bit().constData());
    if (!quiet_ && result.outcome.ambiguousValues > 0 && result.outcome.replaced)
        std::fprintf(stream_, "%s\n", ambiguityWarning(result.outcome.ambiguousValues).toLocal8Bit().constData());
    std::fflush(stream_);
    return o.failed() ? 1 : 0;
}

}  // namespace cli
