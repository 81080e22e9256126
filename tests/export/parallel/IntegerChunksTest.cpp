#include "export/parallel/ChunkQueue.h"
#include "export/parallel/ChunkReader.h"
#include "export/parallel/IntegerChunks.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using exporter::KeyNumber;

// Every integer type's ends read and written back, and what is no plain
// integer refused.
TEST(IntegerChunks, KeyValuesReadAndWriteBackAtEveryTypesEnds) {
    for (const char* text : {"0", "-1", "7", "-9223372036854775808", "9223372036854775807", "18446744073709551615"}) {
        const auto value = exporter::keyNumber(QByteArray(text));
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(exporter::keyText(*value), QByteArray(text));
    }
    EXPECT_EQ(exporter::keyText(*exporter::keyNumber("18446744073709551615") + 1), QByteArray("18446744073709551616"));
    for (const char* text : {"", "-", "1.5", "1e3", " 1", "123456789012345678901"})
        EXPECT_FALSE(exporter::keyNumber(QByteArray(text))) << text;
}

// As many values as rows until a range was read; then by its density,
// never fewer values than rows, growing at most eightfold a step, and at
// once smaller where the key turns dense.
TEST(IntegerChunks, StepsFollowTheDensityReadAndGrowByEightAtMost) {
    EXPECT_EQ(exporter::nextStep(1000, -1, 0), KeyNumber(1000));
    EXPECT_EQ(exporter::nextStep(1000, -1, 5000), KeyNumber(1000)) << "nothing measured yet";
    EXPECT_EQ(exporter::nextStep(1000, 0.5, 1000), KeyNumber(2000));
    EXPECT_EQ(exporter::nextStep(1000, 0.0001, 1000), KeyNumber(8000));
    EXPECT_EQ(exporter::nextStep(1000, 0, 8000), KeyNumber(64000)) << "empty ranges";
    EXPECT_EQ(exporter::nextStep(1000, 1, 64000), KeyNumber(1000));
    EXPECT_EQ(exporter::nextStep(0.25, 1, 0), KeyNumber(1));
    EXPECT_EQ(exporter::nextStep(1000, 1e-30, KeyNumber(1) << 100), KeyNumber(1) << 100) << "no overflow";
}

// The ranges planned from the first value to the last: each after the one
// before, the last one open, every value in one of them.
TEST(IntegerChunks, RangesCoverTheBoundsEndToEnd) {
    exporter::ExportRequest request;
    const exporter::ExportItem item{exporter::TableSource{QStringLiteral("t"), {}, {}}, QStringLiteral("t.txt")};
    const auto& source = std::get<exporter::TableSource>(item.source);
    exporter::ChunkedTable table{request, item, exporter::TableQuery(source, QStringLiteral("*")), {}, {}, 100, 10};
    table.bounds.key = {{QStringLiteral("id"), exporter::KeyColumn::Kind::Number, {}, false, true}};
    table.bounds.after = exporter::KeyValue{"-30"};
    exporter::ChunkQueue queue(64);
    exporter::planByArithmetic(table, queue, -25, 12);
    std::vector<QByteArray> ends;
    std::size_t place = 0;
    exporter::KeyRange range;
    std::optional<exporter::KeyValue> previous = table.bounds.after;
    while (queue.take(place, range)) {
        EXPECT_EQ(range.after, previous);
        ends.push_back(range.upTo ? range.upTo->front() : QByteArray("open"));
        previous = range.upTo;
    }
    EXPECT_EQ(ends, (std::vector<QByteArray>{"-16", "-6", "4", "open"}));
}
