// What the tool writes to a log: every line begins with its name, the
// progress a line per update, a stop one line of what it left.
#include "cli/ProgressLine.h"
#include "cli/ToolReport.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

// What a ProgressLine wrote to a stream in memory.
template <class Writes>
QByteArray written(Writes writes) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = ::open_memstream(&buffer, &size);
    writes(stream);
    std::fclose(stream);
    const QByteArray bytes(buffer, static_cast<qsizetype>(size));
    std::free(buffer);
    return bytes;
}

}  // namespace

// In a log, no carriage return and no blanks: a line per update with a
// line break, none within the interval (not even for a new table), and
// nothing at the end, whose line is whole already.
TEST(ToolLines, ALogGetsALineAnUpdateAtMostEveryFewSeconds) {
    const QByteArray log = written([](std::FILE* stream) {
        cli::ProgressLine line(stream, 80, cli::kLinePrefix);
        line.item(0, 2, QStringLiteral("a_long_table_name"));
        line.update(123456, -1, 0);
        line.item(1, 2, QStringLiteral("b"));
        line.finishing();
        line.end();
    });
    EXPECT_EQ(log, "stavrix-export: table 1 of 2: a_long_table_name: 0 rows, 0:00 elapsed\n");
    EXPECT_GE(cli::ProgressLine::kLogIntervalMs, 2000);
    EXPECT_LE(cli::ProgressLine::kLogIntervalMs, 10000);

    // A single file shows its first rows at once, as on a terminal.
    const QByteArray single = written([](std::FILE* stream) {
        cli::ProgressLine line(stream, 0, cli::kLinePrefix);
        line.update(5, 10, 50);
        line.update(6, 10, 60);
        line.end();
    });
    EXPECT_EQ(single, "stavrix-export: 5 rows, 50%, 0:00 elapsed\n");
}

TEST(ToolLines, AStopSaysWhatItStoppedAndWhatIsKept) {
    const struct {
        int signal;
        long long rows;
        int item, items;
        const char* name;
        const char* destination;
        bool standardOutput, existed;
        const char* line;
    } cases[] = {
        {SIGINT, 12345, -1, 0, "", "orders.txt", false, true,
         "SIGINT stopped the export after 12,345 rows; the old orders.txt is kept."},
        {SIGTERM, 1, 0, 1, "orders", "new.csv", false, false, "SIGTERM stopped the export after 1 row; new.csv was not written."},
        {SIGHUP, 0, -1, 0, "", "standard output", true, false,
         "SIGHUP stopped the export after 0 rows; standard output holds the rows written so far."},
        {SIGINT, 2000, 2, 12, "orders", "12 files in backup", false, false,
         "SIGINT stopped the export in table 3 of 12 (orders) after 2,000 rows; the old files are kept."},
        {SIGUSR1, 7, -1, 0, "", "t.txt", false, true, "SIGUSR1 stopped the export after 7 rows; the old t.txt is kept."},
        {SIGTERM, 3, -1, 0, "", "s3://lake/t.csv", false, false,
         "SIGTERM stopped the export after 3 rows; s3://lake/t.csv was not completed, and an object there before is "
         "kept."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::interruptedLine(c.signal, c.rows, c.item, c.items, QString::fromUtf8(c.name),
                                       QString::fromUtf8(c.destination), c.standardOutput, c.existed),
                  QStringLiteral("stavrix-export: ") + QString::fromUtf8(c.line));
}

TEST(ToolLines, WarningsBeginWithTheToolAndGroupTheirCounts) {
    EXPECT_EQ(cli::ambiguityWarning(909091),
              QStringLiteral("stavrix-export: warning: 909,091 values contain the separator, a quotation mark or a "
                             "line break; --quote needed keeps them whole"));
    EXPECT_EQ(cli::warningLine(QStringLiteral("1234567 bytes of text that were not UTF-8 were written\nas U+FFFD.")),
              QStringLiteral("stavrix-export: warning: 1,234,567 bytes of text that were not UTF-8 were written as "
                             "U+FFFD."));
    // Only a count that begins the text: names and numbers inside stay.
    EXPECT_EQ(cli::warningLine(QStringLiteral("The table t2024 of 10000 rows")),
              QStringLiteral("stavrix-export: warning: The table t2024 of 10000 rows"));
}
