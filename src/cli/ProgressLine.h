#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

namespace cli {

// What one progress line shows: the current file's rows and bytes so far,
// the server's estimate of its rows (<= 0: none), the time it has taken,
// and which of several files it is.
struct ProgressFigures {
    long long rows = 0;
    long long estimate = -1;
    long long bytes = 0;
    long long elapsedMs = 0;
    int item = -1;  // from 0; -1: a single file
    int items = 0;
    QString name;
    bool finishing = false;  // the rows are written; the file's end is being written
};

// "table 3 of 12: orders: 1,234,567 rows, 42%, 310,000 rows/s, 25.3 MB/s,
// 0:04 elapsed, 0:06 left": the share and the time left only against an
// estimate, the speeds once there is time to measure them (the bytes' once
// there are bytes: a workbook writes its own at the end), ", finishing the
// file" while its end is written. With `columns` > 0 the line fits in one
// less: the speeds go first, then the time left and the time taken, then
// the table's name is cut.
QString progressText(const ProgressFigures& figures, int columns = 0);

// "Wrote 12,001 rows (1.2 MB) to orders.txt in 3.4 s".
QString summaryText(long long rows, long long bytes, long long elapsedMs, const QString& destination);

// 12001 as "12,001".
QString countText(long long n);
// Bytes as "512 bytes", "1.2 kB", "25.3 MB" or "4.1 GB".
QString sizeText(long long bytes);
// "3.4 s" below a minute, then "1:05" and "1:02:03".
QString durationText(long long ms);

// The line on a terminal, rewritten in place ("\r", then blanks over what
// is left of a longer line before it) at most every kIntervalMs, at once for
// a new file. With `columns`, the terminal's width, it fits the width and is
// wiped when it ends; else it ends with a line break. Until the first row
// or file, or kQuietMs, nothing shows: a login that fails at once leaves no
// "0 rows" behind.
//
// With a `logPrefix` the stream is a log, not a terminal: each update is a
// line of its own, beginning with the prefix and ended by a line break, at
// most every kLogIntervalMs, so a log keeps one readable line per update.
class ProgressLine {
public:
    static constexpr int kIntervalMs = 250;
    static constexpr int kLogIntervalMs = 5000;
    static constexpr int kQuietMs = 1000;

    explicit ProgressLine(std::FILE* stream, int columns = 0, const char* logPrefix = nullptr);

    void item(int index, int count, const QString& name);
    void update(long long rows, long long estimate, long long bytes);
    // Every row of the current file is written; its end is.
    void finishing();
    // Ends the line, if one was shown, so what follows starts on its own.
    void end();
    // Since the first file began.
    long long elapsedMs() const { return total_.elapsed(); }

private:
    // Whether a line may show now: the first one at once; in a log at most
    // every kLogIntervalMs.
    bool due() const;
    void show();

    std::FILE* stream_;
    int columns_;
    const char* logPrefix_;
    QElapsedTimer total_;
    QElapsedTimer current_;
    QElapsedTimer lastShown_;
    ProgressFigures figures_;
    qsizetype shownLength_ = 0;
    bool shown_ = false;
};

}  // namespace cli
