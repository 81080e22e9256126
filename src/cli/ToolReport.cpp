#include "cli/ToolReport.h"

namespace cli {

QString failureLine(const report::StepFailure& f) {
    QString text = f.description.simplified();
    // The server's words leave the tool's own remedy unsaid.
    if (text.startsWith(QLatin1String("No database selected")))
        text += QStringLiteral("; pass --database NAME");
    return QStringLiteral("stavrix-export: ") + text + QStringLiteral(" (step ") + QString::number(f.step) +
           QLatin1Char(')');
}

QString ambiguityWarning(long long values) {
    return QStringLiteral("warning: ") + QString::number(values) +
           QStringLiteral(" values contain the separator, a quotation mark or a line break; --quote needed keeps "
                          "them whole");
}

void ToolReport::showProgress(long long rows, long long estimate) {
    if (!progress_) return;
    if (estimate > 0)
        std::fprintf(stream_, "\r%lld of about %lld rows written ", rows, estimate);
    else
        std::fprintf(stream_, "\r%lld rows written ", rows);
    std::fflush(stream_);
    shown_ = true;
}

void ToolReport::endProgressLine() {
    if (shown_) std::fputc('\n', stream_);
    shown_ = false;
}

int ToolReport::finish(const jobs::ExportJob::Result& result) {
    endProgressLine();
    // The first failure is the cause; the steps that fail after it only
    // because of it say nothing more.
    if (!result.failures.isEmpty())
        std::fprintf(stream_, "%s\n", failureLine(result.failures.front()).toLocal8Bit().constData());
    for (const QString& w : result.warnings)
        std::fprintf(stream_, "stavrix-export: warning: %s\n", w.simplified().toLocal8Bit().constData());
    if (!quiet_ && result.outcome.ambiguousValues > 0 && result.outcome.replaced)
        std::fprintf(stream_, "%s\n", ambiguityWarning(result.outcome.ambiguousValues).toLocal8Bit().constData());
    std::fflush(stream_);
    return result.failures.isEmpty() ? 0 : 1;
}

}  // namespace cli
