#include "cli/ProgressLine.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cstdio>

using cli::ProgressFigures;

TEST(ProgressLine, TextsSayRowsShareSpeedAndTime) {
    const struct {
        ProgressFigures figures;
        const char* text;
    } cases[] = {
        {{0, -1, 0, 0, -1, 0, {}}, "0 rows, 0:00 elapsed"},
        {{1, -1, 10, 100, -1, 0, {}}, "1 row, 0:00 elapsed"},
        {{1234567, -1, 25'300'000, 4000, -1, 0, {}}, "1,234,567 rows, 308,641 rows/s, 6.3 MB/s, 0:04 elapsed"},
        {{420, 1000, 42'000, 4200, -1, 0, {}}, "420 rows, 42%, 100 rows/s, 0.0 MB/s, 0:04 elapsed, 0:05 left"},
        // An estimate the count has passed: full, nothing left.
        {{1200, 1000, 1'200'000, 61'000, -1, 0, {}}, "1,200 rows, 100%, 19 rows/s, 0.0 MB/s, 1:01 elapsed"},
        {{500, 1000, 5'000'000, 3'725'000, -1, 0, {}}, "500 rows, 50%, 0 rows/s, 0.0 MB/s, 1:02:05 elapsed, 1:02:05 left"},
        {{10, 100, 1000, 100, 2, 12, "orders"}, "table 3 of 12: orders: 10 rows, 10%, 0:00 elapsed"},
        {{0, -1, 0, 0, 0, 2, "a_table_with_a_very_long_name"}, "table 1 of 2: a_table_with_a_very_l...: 0 rows, 0:00 elapsed"},
    };
    for (const auto& c : cases) EXPECT_EQ(cli::progressText(c.figures), QString::fromUtf8(c.text));

    EXPECT_EQ(cli::summaryText(12001, 1'234'567, 3400, "orders.txt"), QStringLiteral("Wrote 12,001 rows (1.2 MB) to orders.txt in 3.4 s"));
    EXPECT_EQ(cli::summaryText(1, 1, 65'000, "-"), QStringLiteral("Wrote 1 row (1 byte) to - in 1:05"));
    EXPECT_EQ(cli::summaryText(0, 999, 0, "x"), QStringLiteral("Wrote 0 rows (999 bytes) to x in 0.0 s"));
    EXPECT_EQ(cli::sizeText(1000), QStringLiteral("1.0 kB"));
    EXPECT_EQ(cli::sizeText(4'100'000'000LL), QStringLiteral("4.1 GB"));
    EXPECT_EQ(cli::countText(-1234), QStringLiteral("-1,234"));
}

// Rewritten in place, blanks over a longer line before, at most every
// interval but at once for a new table, and ended by one line break.
TEST(ProgressLine, LineIsRewrittenInPlace) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = ::open_memstream(&buffer, &size);
    {
        cli::ProgressLine line(stream);
        line.update(123456, -1, 0);
        line.update(999999, -1, 0);  // within the interval: not shown
        line.item(1, 2, QStringLiteral("b"));
        line.end();
        line.end();
    }
    std::fclose(stream);
    const QByteArray written(buffer, static_cast<qsizetype>(size));
    std::free(buffer);
    const QByteArray first = "\r123,456 rows, 0:00 elapsed";
    const QByteArray second = "\rtable 2 of 2: b: 0 rows, 0:00 elapsed";
    EXPECT_EQ(written, first + second + "\n");
    EXPECT_GE(second.size(), first.size());

    stream = ::open_memstream(&buffer, &size);
    {
        cli::ProgressLine line(stream);
        line.item(0, 2, QStringLiteral("a_long_table_name"));
        line.item(1, 2, QStringLiteral("b"));
        line.end();
    }
    std::fclose(stream);
    const QByteArray padded(buffer, static_cast<qsizetype>(size));
    std::free(buffer);
    EXPECT_EQ(padded, "\rtable 1 of 2: a_long_table_name: 0 rows, 0:00 elapsed\rtable 2 of 2: b: 0 rows, 0:00 elapsed" +
                          QByteArray(16, ' ') + "\n");
}

// On a terminal the line fits its width (what matters least goes first,
// then the table's name is cut) and is wiped when it ends, so the summary
// or the failure takes its place; the end of a file is said, and bytes a
// workbook has not written yet are no speed.
TEST(ProgressLine, FitsTheTerminalAndLeavesNothingBehind) {
    ProgressFigures f{1234567, 5000000, 25'300'000, 4000, 1, 2, QStringLiteral("order_lines_of_last_year")};
    const QString whole = cli::progressText(f);
    EXPECT_EQ(whole, QStringLiteral("table 2 of 2: order_lines_of_last_year: 1,234,567 rows, 24%, 308,641 rows/s, "
                                    "6.3 MB/s, 0:04 elapsed, 0:12 left"));
    EXPECT_EQ(cli::progressText(f, 200), whole);
    for (int columns : {100, 80, 72, 60, 40, 20}) {
        const QString fitted = cli::progressText(f, columns);
        EXPECT_LT(fitted.size(), columns) << fitted.toStdString();
        EXPECT_TRUE(fitted.contains(QStringLiteral("1,234,567 rows")) || columns < 40) << fitted.toStdString();
    }
    EXPECT_EQ(cli::progressText(f, 80),
              QStringLiteral("table 2 of 2: order_lines_of_last_year: 1,234,567 rows, 24%, 0:12 left"));
    EXPECT_EQ(cli::progressText(f, 60), QStringLiteral("table 2 of 2: order_lines_of_last_year: 1,234,567 rows, 24%"));
    EXPECT_EQ(cli::progressText(f, 50), QStringLiteral("table 2 of 2: order_lines...: 1,234,567 rows, 24%"));

    ProgressFigures book{2000, 2000, 0, 3000, -1, 0, {}, true};
    EXPECT_EQ(cli::progressText(book), QStringLiteral("2,000 rows, 100%, 666 rows/s, 0:03 elapsed, finishing the file"));

    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = ::open_memstream(&buffer, &size);
    {
        cli::ProgressLine line(stream, 80);
        line.update(0, -1, 0);  // at once: nothing yet, as for a login that fails at once
        line.update(5, -1, 0);
        line.end();
    }
    std::fclose(stream);
    const QByteArray written(buffer, static_cast<qsizetype>(size));
    std::free(buffer);
    EXPECT_EQ(written, "\r5 rows, 0:00 elapsed\r" + QByteArray(20, ' ') + "\r");
}
