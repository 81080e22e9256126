/*
 * Formats export progress and the final summary, and writes the progress line to a terminal or a
 * log. partsOf builds the line's pieces, each with a drop rank; progressText drops whole ranks
 * until the line fits, then shortens the table's name. ProgressLine holds the figures and three
 * timers. item, update and finishing each decide whether to call show, which either rewrites the
 * terminal line in place or appends a log line. end follows the last show, so later output starts
 * on a line of its own.
 */
#include "cli/ProgressLine.h"

#include <QStringList>

#include <algorithm>
#include <limits>
#include <vector>

namespace cli {
namespace {

// Below this, a speed says nothing yet.
constexpr long long kMeasurableMs = 200;

// Longest table name shown, so the line fits a terminal's width.
constexpr qsizetype kShownName = 24;

// Example: 3725 s gives h 1, m 2, s 5, so "1:02:05". 65 s gives "1:05", with the minutes unpadded
// when there are no hours.
QString minutesText(long long seconds) {
    const long long h = seconds / 3600;
    const long long m = seconds / 60 % 60;
    const long long s = seconds % 60;
    const QString ss = QString::number(s).rightJustified(2, QLatin1Char('0'));
    if (h > 0) return QStringLiteral("%1:%2:%3").arg(h).arg(QString::number(m).rightJustified(2, QLatin1Char('0')), ss);
    return QStringLiteral("%1:%2").arg(m).arg(ss);
}

}  // namespace

QString countText(long long n) {
    QString digits = QString::number(n < 0 ? -n : n);
    // Commas go in from the right, every three digits: "1234567" gets one before index 4, then one
    // before index 1, giving "1,234,567". The sign is taken off first so it is never grouped.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

QString sizeText(long long bytes) {
    if (bytes < 1000)
        return QStringLiteral("%1 %2").arg(bytes).arg(bytes == 1 ? QLatin1String("byte") : QLatin1String("bytes"));
    const char* unit = "kB";
    // Decimal units: 1,500 bytes gives "1.5 kB", and 25,300,000 gives "25.3 MB".
    double value = bytes / 1e3;
    if (bytes >= 1'000'000'000) {
        unit = "GB";
        value = bytes / 1e9;
    } else if (bytes >= 1'000'000) {
        unit = "MB";
        value = bytes / 1e6;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(unit));
}

QString durationText(long long ms) {
    // Example: 3,400 ms gives "3.4 s", while 65,000 ms goes to minutesText as 65 s and gives
    // "1:05".
    if (ms < 60'000) return QStringLiteral("%1 s").arg(ms / 1000.0, 0, 'f', 1);
    return minutesText(ms / 1000);
}

namespace {

// One part of the line, and how soon it goes when the line is too wide:
// 1 first; 0 never. The time left outlasts the time taken.
struct Part {
    QString text;
    int dropRank = 0;
};

std::vector<Part> partsOf(const ProgressFigures& f) {
    std::vector<Part> parts{{countText(f.rows) + (f.rows == 1 ? QStringLiteral(" row") : QStringLiteral(" rows"))}};
    const bool estimated = f.estimate > 0;
    // Capped at 100, as the estimate can be below the rows written.
    if (estimated) parts.push_back({QStringLiteral("%1%").arg(std::min(100LL, f.rows * 100 / f.estimate))});
    // MB/s drops first at rank 1, then rows/s at 2, the time taken at 3 and the time left at 4.
    // Rows, the percentage and finishing have rank 0 and always stay.
    if (f.elapsedMs >= kMeasurableMs) {
        // rows * 1000 / ms: 400 rows in 4,000 ms gives 100 rows/s. The MB/s below divides the
        // bytes by 1e3 and by the ms, so 25,300,000 bytes in 1,000 ms gives 25.3.
        parts.push_back({countText(f.rows * 1000 / f.elapsedMs) + QStringLiteral(" rows/s"), 2});
        // A workbook writes its bytes only at its end.
        if (f.bytes > 0 || f.rows == 0)
            parts.push_back({QStringLiteral("%1 MB/s").arg(f.bytes / 1e3 / static_cast<double>(f.elapsedMs), 0, 'f', 1),
                             1});
    }
    parts.push_back({minutesText(f.elapsedMs / 1000) + QStringLiteral(" elapsed"), 3});
    // Assumes the rate so far holds. 400 of 1,000 rows in 4,000 ms leaves 600 * 4000 / 400 / 1000
    // = 6 s, shown as "0:06 left". Requiring rows above 0 guards the division.
    if (estimated && !f.finishing && f.rows > 0 && f.rows < f.estimate && f.elapsedMs >= kMeasurableMs)
        parts.push_back({minutesText((f.estimate - f.rows) * f.elapsedMs / f.rows / 1000) + QStringLiteral(" left"), 4});
    if (f.finishing) parts.push_back({QStringLiteral("finishing the file")});
    return parts;
}

QString joined(const QString& prefix, const std::vector<Part>& parts) {
    QStringList texts;
    for (const Part& p : parts) texts << p.text;
    return prefix + texts.join(QStringLiteral(", "));
}

QString prefixOf(const ProgressFigures& f, qsizetype nameLength) {
    // A single file has no prefix. A name longer than nameLength keeps its first nameLength - 3
    // characters plus "...", so the cut name is exactly nameLength long.
    if (f.items <= 1) return QString();
    QString name = f.name;
    if (name.size() > nameLength) name = name.left(std::max<qsizetype>(0, nameLength - 3)) + QStringLiteral("...");
    return QStringLiteral("table %1 of %2: %3: ").arg(f.item + 1).arg(f.items).arg(name);
}

}  // namespace

QString progressText(const ProgressFigures& f, int columns) {
    std::vector<Part> parts = partsOf(f);
    QString prefix = prefixOf(f, kShownName);
    // The terminal breaks a line that reaches its last column.
    const qsizetype room = columns > 0 ? columns - 1 : std::numeric_limits<qsizetype>::max();
    for (int rank = 1; rank <= 4 && joined(prefix, parts).size() > room; ++rank)
        std::erase_if(parts, [rank](const Part& p) { return p.dropRank == rank; });
    const qsizetype over = joined(prefix, parts).size() - room;
    if (over > 0 && f.items > 1) prefix = prefixOf(f, std::min<qsizetype>(kShownName, f.name.size()) - over);
    return joined(prefix, parts).left(room);
}

QString summaryText(long long rows, long long bytes, long long elapsedMs, const QString& destination) {
    return QStringLiteral("Wrote %1 %2 (%3) to %4 in %5")
        .arg(countText(rows), rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"), sizeText(bytes),
             destination, durationText(elapsedMs));
}

ProgressLine::ProgressLine(std::FILE* stream, int columns, const char* logPrefix)
    : stream_(stream), columns_(logPrefix != nullptr ? 0 : columns), logPrefix_(logPrefix) {
    total_.start();
    current_.start();
}

void ProgressLine::item(int index, int count, const QString& name) {
    // Fresh figures clear the last file's rows, estimate and finishing flag. current_ restarts so
    // that the elapsed time and the speeds are per file.
    figures_ = ProgressFigures();
    figures_.item = index;
    figures_.items = count;
    figures_.name = name;
    current_.start();
    if (due()) show();
}

void ProgressLine::update(long long rows, long long estimate, long long bytes) {
    figures_.rows = rows;
    figures_.estimate = estimate;
    figures_.bytes = bytes;
    // Before anything is shown, with no rows and no item call yet, the first kQuietMs stay silent.
    if (!shown_ && rows == 0 && figures_.items == 0 && total_.elapsed() < kQuietMs) return;
    // show sets shown_ only on a terminal, so this 250 ms limit applies only there; in a log,
    // due's kLogIntervalMs does the limiting.
    if (shown_ && lastShown_.isValid() && lastShown_.elapsed() < kIntervalMs) return;
    if (due()) show();
}

void ProgressLine::finishing() {
    figures_.finishing = true;
    if (due()) show();
}

bool ProgressLine::due() const {
    return logPrefix_ == nullptr || !lastShown_.isValid() || lastShown_.elapsed() >= kLogIntervalMs;
}

void ProgressLine::show() {
    // The elapsed time is taken when the line is shown, from the current file's timer.
    figures_.elapsedMs = current_.elapsed();
    const QByteArray text = progressText(figures_, columns_).toLocal8Bit();
    if (logPrefix_ != nullptr) {
        std::fprintf(stream_, "%s%s\n", logPrefix_, text.constData());
        std::fflush(stream_);
        lastShown_.start();
        return;
    }
    // Blanks over the rest of a longer line shown before.
    const qsizetype pad = std::max<qsizetype>(0, shownLength_ - text.size());
    // %*s prints pad blanks: a 60-byte line after a 70-byte one gets 10 of them, so no old text
    // stays. Both lengths are bytes of the local encoding.
    std::fprintf(stream_, "\r%s%*s", text.constData(), static_cast<int>(pad), "");
    std::fflush(stream_);
    shownLength_ = text.size();
    shown_ = true;
    lastShown_.start();
}

void ProgressLine::end() {
    // On a terminal what comes next takes the line's place; in a log the
    // last line stays.
    if (shown_ && columns_ > 0)
        std::fprintf(stream_, "\r%*s\r", static_cast<int>(shownLength_), "");
    else if (shown_)
        std::fputc('\n', stream_);
    std::fflush(stream_);
    // Reset so the next line shown pads against nothing from this one.
    shown_ = false;
    shownLength_ = 0;
}

}  // namespace cli
