/*
 * Formats all that the tool prints of an export, each line beginning with kLinePrefix, and
 * rewrites the export's own wording into the tool's option names. ToolReport records the current
 * item and its row count as showItem and showProgress are called, and holds warnings until finish,
 * which ends the progress line before printing the summary, any interruption, the failure and the
 * warnings. The setters must be called before finish, because the summary and interruption lines
 * name the destination and target they stored.
 */
#include "cli/ToolReport.h"

#include "export/output/InPlaceTarget.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cstring>
#include <utility>
#include <vector>

namespace cli {
namespace {

// Converts the text to the locale's encoding for the terminal or log.
void printLine(std::FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

// "SIGINT", or "signal 40" for one without a name.
QString signalName(int signal) {
    // glibc's sigabbrev_np gives null for a number without an abbreviation, such as a real-time
    // signal, which then prints as "signal 40".
    if (const char* abbreviation = ::sigabbrev_np(signal)) return QStringLiteral("SIG") + QLatin1String(abbreviation);
    return QStringLiteral("signal %1").arg(signal);
}

}  // namespace

QString inToolWords(const QString& text) {
    struct Words {
        const char* exporter;
        const char* tool;
    };
    // Each entry pairs a pattern over the export's text with its replacement, where \1 brings back
    // the captured count: "Reading over 4 connections needs" becomes "--jobs 4 needs". Entries
    // anchored with ^ or $ match only at the start or end of the text.
    static const Words kWords[] = {
        {"^Reading over (\\d+) connections needs", "--jobs \\1 needs"},
        {"^Reading over (\\d+) connections waits", "--jobs \\1 waits"},
        {"through a query of your own", "through --query"},
        {"leave such rows out with a condition", "leave such rows out with --where"},
        {"needs the name of the table to insert into\\.", "needs the name of the table to insert into (--into NAME)."},
        {"a folder: give the folder apart\\.$", "a folder: give the folder with --output-dir."},
    };
    // Compiled once, on the first call; each pattern is then applied in turn to the text the
    // previous ones left.
    static const std::vector<std::pair<QRegularExpression, QString>> kPatterns = [] {
        std::vector<std::pair<QRegularExpression, QString>> patterns;
        for (const Words& w : kWords)
            patterns.emplace_back(QRegularExpression(QString::fromUtf8(w.exporter)), QString::fromUtf8(w.tool));
        return patterns;
    }();
    QString said = text;
    for (const auto& [pattern, words] : kPatterns) said.replace(pattern, words);
    return said;
}

QString failureLine(const core::Fault& f) {
    // The explanation is preferred when present; simplified folds line breaks and runs of spaces
    // so the failure stays on one line.
    QString text = inToolWords(f.explanation.isEmpty() ? f.description : f.explanation).simplified();
    // The server's words leave the tool's own remedy unsaid.
    if (text.startsWith(QLatin1String("No database selected")))
        text += QStringLiteral("; pass --database NAME");
    return QLatin1String(kLinePrefix) + text;
}

QString ambiguityWarning(long long values) {
    return QLatin1String(kLinePrefix) + QStringLiteral("warning: ") + countText(values) +
           QStringLiteral(" values contain the separator, a quotation mark or a line break; --quote needed keeps "
                          "them whole");
}

QString warningLine(const QString& warning) {
    QString text = warning.simplified();
    // The lookahead takes only a leading number followed by a space, so "909091 bytes" is
    // rewritten in countText's form while numbers elsewhere stay as they are.
    static const QRegularExpression count(QStringLiteral("^[0-9]+(?= )"));
    if (const QRegularExpressionMatch m = count.match(text); m.hasMatch())
        text.replace(0, m.capturedLength(), countText(m.captured().toLongLong()));
    return QLatin1String(kLinePrefix) + QStringLiteral("warning: ") + text;
}

QString interruptedLine(int signal, long long rows, int item, int items, const QString& name,
                        const QString& destination, bool toStandardOutput, bool targetExisted) {
    QString where;
    // item counts from zero but prints from one: item 2 of 5 reads "table 3 of 5".
    if (items > 1) where = QStringLiteral(" in table %1 of %2 (%3)").arg(item + 1).arg(items).arg(name);
    const QString stopped = QStringLiteral("%1 stopped the export%2 after %3 %4")
                                .arg(signalName(signal), where, countText(rows),
                                     rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"));
    QString kept;
    // Several items are checked first, then standard output, then whether the single target
    // already existed.
    if (items > 1)
        kept = QStringLiteral("the old files are kept");
    else if (toStandardOutput)
        kept = QStringLiteral("standard output holds the rows written so far");
    else if (targetExisted)
        kept = QStringLiteral("the old %1 is kept").arg(destination);
    else
        kept = QStringLiteral("%1 was not written").arg(destination);
    return QLatin1String(kLinePrefix) + stopped + QStringLiteral("; ") + kept + QLatin1Char('.');
}

QString destinationText(const exporter::ExportRequest& request, const QString& outputFolder) {
    if (request.items.size() == 1) {
        const QString& path = request.items.front().outputPath;
        return exporter::isStandardOutput(path) ? QStringLiteral("standard output") : path;
    }
    return QStringLiteral("%1 files in %2").arg(request.items.size()).arg(outputFolder);
}

QString writtenText(const QStringList& files, const QString& tablesFolder) {
    // A tables folder takes precedence over the file list; otherwise several files are named by
    // the first and the last in list order.
    if (!tablesFolder.isEmpty()) return QStringLiteral("%1 files in %2").arg(countText(files.size()), tablesFolder);
    if (files.size() == 1)
        return exporter::isStandardOutput(files.front()) ? QStringLiteral("standard output") : files.front();
    return QStringLiteral("%1 files, %2 to %3").arg(countText(files.size()), files.front(), files.back());
}

ToolReport::ToolReport(std::FILE* stream, bool progress, bool quiet, int columns, bool terminal)
    : stream_(stream), quiet_(quiet) {
    // A terminal gets no log prefix; a log gets kLinePrefix on each of its update lines.
    if (progress) line_.emplace(stream, columns, terminal ? nullptr : kLinePrefix);
}

void ToolReport::showItem(int index, int count, const QString& name) {
    item_ = index;
    items_ = count;
    itemName_ = name;
    // Resetting rows_ makes an interruption count the rows of the file it stopped in, not the
    // total.
    rows_ = 0;
    if (line_) line_->item(index, count, name);
}

void ToolReport::showProgress(long long rows, long long estimate, long long bytes) {
    rows_ = rows;
    if (line_) line_->update(rows, estimate, bytes);
}

void ToolReport::showWaiting(const QString& text) {
    // Ending the progress line first keeps the warning on a line of its own.
    if (line_) line_->end();
    printLine(stream_, warningLine(inToolWords(text)));
    std::fflush(stream_);
}

void ToolReport::showFinishing() {
    if (line_) line_->finishing();
}

int ToolReport::finish(const jobs::ExportResult& result, int signal) {
    const exporter::Outcome& o = result.outcome;
    if (line_) {
        line_->end();
        // The files in place, by their names, and their size on disk.
        const QString written = o.files.isEmpty() ? destination_ : writtenText(o.files, tablesFolder_);
        // The summary prints only for an export that did not fail and replaced its target.
        if (!o.failed() && o.replaced)
            printLine(stream_, QLatin1String(kLinePrefix) + summaryText(o.rows, o.bytes, line_->elapsedMs(), written));
        // Where the progress showed, a stop says what it left.
        if (o.cancelled && signal != 0)
            printLine(stream_, interruptedLine(signal, rows_, item_, items_, itemName_, destination_,
                                               singleTarget_.isEmpty(), QFileInfo::exists(singleTarget_)));
    }
    // The failure prints whether or not progress was shown, with any hint such as "did you mean"
    // added.
    if (o.fault) printLine(stream_, failureLine(*o.fault) + failureHint_);
    for (const QString& w : warnings_) printLine(stream_, warningLine(inToolWords(w)));
    // The quote warning is dropped under --quiet and when the target was not replaced.
    if (!quiet_ && result.outcome.ambiguousValues > 0 && result.outcome.replaced)
        printLine(stream_, ambiguityWarning(result.outcome.ambiguousValues));
    std::fflush(stream_);
    return o.failed() ? 1 : 0;
}

}  // namespace cli
