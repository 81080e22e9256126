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
};

// "table 3 of 12: orders: 1,234,567 rows, 42%, 310,000 rows/s, 25.3 MB/s,
// 0:04 elapsed, 0:06 left": the share and the time left only against an
// estimate, the speeds once there is time to measure them.
QString progressText(const ProgressFigures& figures);

// "Wrote 12,001 rows (1.2 MB) to orders.txt in 3.4 s".
QString summaryText(long long rows, long long bytes, long long elapsedMs, const QString& destination);

// 12001 as "12,001".
QString countText(long long n);
// Bytes as "512 bytes", "1.2 kB", "25.3 MB" or "4.1 GB".
QString sizeText(long long bytes);
// "3.4 s" below a minute, then "1:05" and "1:02:03".
QString durationText(long long ms);

// The line on a stream, rewritten in place ("\r", then blanks over what is
// left of a longer line before it) at most every kIntervalMs, at once for a
// new file.
class ProgressLine {
public:
    static constexpr int kIntervalMs = 250;

    explicit ProgressLine(std::FILE* stream);

    void item(int index, int count, const QString& name);
    void update(long long rows, long long estimate, long long bytes);
    // Ends the line, if one was shown, so what follows starts on its own.
    void end();
    // Since the first file began.
    long long elapsedMs() const { return total_.elapsed(); }

private:
    void show();

    std::FILE* stream_;
    QElapsedTimer total_;
    QElapsedTimer current_;
    QElapsedTimer lastShown_;
    ProgressFigures figures_;
    qsizetype shownLength_ = 0;
    bool shown_ = false;
};

}  // namespace cli
