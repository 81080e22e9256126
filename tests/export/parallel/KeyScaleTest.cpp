#include "export/parallel/KeyScale.h"
#include "export/parallel/SeekChunks.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using exporter::KeyColumn;
using exporter::KeyNumber;
using exporter::KeyScale;

namespace {

KeyColumn column(KeyColumn::Kind kind, bool integer = false, const char* charset = "", bool descending = false) {
    return {QStringLiteral("k"), kind, QString::fromLatin1(charset), descending, integer};
}

}  // namespace

// Each kind of first column between two of its values: the values between
// them come back from their positions as the server writes them, in the
// key's order, and the ends' positions bound them.
TEST(KeyScale, ValuesBetweenTheEndsComeBackFromTheirPositionsInTheKeysOrder) {
    const struct {
        const char* label;
        KeyColumn column;
        QList<QByteArray> values;  // in the key's order, the first and last the ends
    } cases[] = {
        {"integer", column(KeyColumn::Kind::Number, true), {"-5", "0", "17", "9223372036854775807"}},
        {"falling integer", column(KeyColumn::Kind::Number, true, "", true), {"400", "399", "7", "-3"}},
        {"decimal", column(KeyColumn::Kind::Number), {"-12.50", "-0.05", "0.00", "3.14", "99999.99"}},
        {"year", column(KeyColumn::Kind::Number), {"1901", "2024", "2155"}},
        {"date", column(KeyColumn::Kind::Temporal), {"0001-01-01", "1999-12-31", "2000-02-29", "9999-12-31"}},
        {"datetime", column(KeyColumn::Kind::Temporal), {"1970-01-01 00:00:00", "2024-02-29 23:59:59", "2038-01-19 03:14:08"}},
        {"time", column(KeyColumn::Kind::Temporal), {"-838:59:59", "-00:00:01", "00:00:00", "838:59:59"}},
        {"shared prefix", column(KeyColumn::Kind::Text, false, "utf8mb4"),
         {"customer/europe/000001", "customer/europe/123456", "customer/europe/999999"}},
        {"utf8mb4 beyond the basic plane", column(KeyColumn::Kind::Text, false, "utf8mb4"), {"a😀", "a😀😃", "a🙂"}},
        {"latin1", column(KeyColumn::Kind::Text, false, "latin1"), {"\xe6" "a", "\xe6" "m", "\xe6" "z"}},
        {"binary", column(KeyColumn::Kind::Binary), {QByteArray("\x00\x01", 2), "\x7f\xff", "\xff\xfe"}},
        {"falling string", column(KeyColumn::Kind::Text, false, "utf8mb4", true), {"zz", "m", "b"}},
    };
    for (const auto& c : cases) {
        const auto scale = KeyScale::between(c.column, c.values.front(), c.values.back());
        ASSERT_TRUE(scale) << c.label;
        KeyNumber before = 0;
        for (qsizetype i = 0; i < c.values.size(); ++i) {
            const KeyNumber at = scale->position(c.values[i]);
            EXPECT_EQ(scale->valueAt(at), c.values[i]) << c.label << " " << i;
            if (i > 0) {
                EXPECT_GT(at, before) << c.label << " " << i;
            }
            before = at;
        }
    }
}

// Strings are counted by their letters without case or accents, as their
// collations mostly sort them; what cannot be counted is refused, so the
// planner walks the key instead.
TEST(KeyScale, CaseAndAccentsAreLeftOutAndWhatCannotBeCountedIsRefused) {
    const KeyColumn text = column(KeyColumn::Kind::Text, false, "utf8mb4");
    const auto scale = KeyScale::between(text, "apple", "Zebra");
    ASSERT_TRUE(scale);
    EXPECT_LT(scale->position("apple"), scale->position("Banana"));
    EXPECT_EQ(scale->position("\xc3\x89" "clair"), scale->position("eclair"));
    EXPECT_LT(scale->position("Banana"), scale->position("Zebra"));
    EXPECT_FALSE(KeyScale::between(column(KeyColumn::Kind::Text, false, "ucs2"), "a", "b"));
    EXPECT_FALSE(KeyScale::between(column(KeyColumn::Kind::Temporal), "0000-00-00", "2024-01-01"));
    EXPECT_FALSE(KeyScale::between(column(KeyColumn::Kind::Number), "1", QByteArray(40, '9')));
    // One value only: nothing to cut between.
    const auto one = KeyScale::between(text, "same", "same");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->position("same"), one->position("same"));
}

// Steps hold a chunk's rows at the density read, grow eightfold at most and
// may be one position of a value that holds many rows.
TEST(KeyScale, StepsFollowTheDensityReadAndGrowByEightAtMost) {
    EXPECT_EQ(exporter::seekStep(1000, 0.5, 0), KeyNumber(2000));
    EXPECT_EQ(exporter::seekStep(1000, 1e-6, 1000), KeyNumber(8000));
    EXPECT_EQ(exporter::seekStep(1000, 0, 8000), KeyNumber(64000)) << "empty ranges";
    EXPECT_EQ(exporter::seekStep(1000, 5000, 64000), KeyNumber(1)) << "a value of many rows";
    EXPECT_EQ(exporter::seekStep(1000, 1e-40, 0), KeyNumber(1) << 100) << "no overflow";
}
