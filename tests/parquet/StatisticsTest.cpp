#include "PageHeaders.h"
#include "ReadBack.h"

#include <cstring>

#include <limits>

namespace {

using parquet::ColumnSpec;
using parquet::LogicalType;
using parquet::PhysicalType;
using parquettest::Cell;
using parquettest::column;
using parquettest::decimal;
using parquettest::field;
using parquettest::null;
using parquettest::Row;
using parquettest::Text;

// One row group's statistics as DuckDB's parquet_metadata() shows them.
struct Bounds {
    Text min;
    Text max;
    int nulls;
};

struct StatisticsCase {
    ColumnSpec spec;
    Row values;   // six: three rows in each of two row groups
    Bounds first;
    Bounds second;
};

std::vector<StatisticsCase> statisticsCases() {
    using L = LogicalType;
    using P = PhysicalType;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
    return {
        {column("signed", P::Int64), {std::int64_t{5}, std::int64_t{-7}, null, std::int64_t{3}, std::int64_t{3},
         std::int64_t{3}}, {"-7", "5", 1}, {"3", "3", 0}},
        // Unsigned: the bits of -1 are the largest value, not the smallest.
        {column("unsigned64", P::Int64, L::integer(64, false)), {std::int64_t{1}, std::int64_t{-1}, std::int64_t{5},
         std::int64_t{0}, null, null}, {"1", "18446744073709551615", 0}, {"0", "0", 2}},
        {column("unsigned32", P::Int32, L::integer(32, false)), {-1, 0, 7, int32Min, 1, null},
         {"0", "4294967295", 0}, {"1", "2147483648", 1}},
        // Bytes compare unsigned: "é" (C3 A9) is above "b".
        {column("text", P::ByteArray, L::string()), {std::string("b"), std::string("é"), std::string("a"),
         std::string(), null, std::string("Z")}, {"a", "é", 0}, {"", "Z", 1}},
        {column("raw", P::ByteArray), {std::string("\xff"), std::string("\x01"), std::string("\x80"), null, null,
         null}, {"\\x01", "\\xFF", 0}, {{}, {}, 3}},
        // Decimals in bytes compare as signed numbers, whatever their lengths.
        {column("dec_fixed", P::FixedLenByteArray, L::decimal(38, 2), true, 16),
         {decimal("-1.00", 2, 16), decimal("2.00", 2, 16), decimal("-300.00", 2, 16), decimal("0.01", 2, 16),
          decimal("-0.01", 2, 16), null}, {"-300.00", "2.00", 0}, {"-0.01", "0.01", 1}},
        {column("dec_bytes", P::ByteArray, L::decimal(20, 2)), {decimal("-1.00", 2), decimal("300.00", 2),
         decimal("-40000.00", 2), decimal("1.27", 2), decimal("1.28", 2), null},
         {"-40000.00", "300.00", 0}, {"1.27", "1.28", 1}},
        // NaN is left out; a zero bound is written as the zero that covers both.
        {column("double", P::Double), {nan, -0.0, 0.0, nan, nan, null}, {"-0.0", "0.0", 0}, {{}, {}, 1}},
        {column("zeros", P::Double), {0.0, 0.0, 2.5, -0.0, -1.0, -0.0}, {"-0.0", "2.5", 0}, {"-1.0", "0.0", 0}},
        // DuckDB shows no infinite bounds; hyparquet's view of them is checked below.
        {column("float", P::Float), {1.5f, std::numeric_limits<float>::quiet_NaN(), -2.5f, inf, -inf, null},
         {"-2.5", "1.5", 0}, {{}, {}, 1}},
        {column("bool", P::Boolean), {true, true, null, false, true, false}, {"true", "true", 1}, {"false", "true", 0}},
        {column("nulls", P::Int32), {null, null, null, null, null, null}, {{}, {}, 3}, {{}, {}, 3}},
        {column("date", P::Int32, L::date()), {10, -1, 0, null, 19000, null}, {"1969-12-31", "1970-01-11", 0},
         {"2022-01-08", "2022-01-08", 2}},
    };
}

TEST(ParquetStatistics, EachRowGroupHasMinMaxAndNullsInItsTypesOrder) {
    SKIP_WITHOUT_READERS();
    const std::vector<StatisticsCase> cases = statisticsCases();
    parquet::WriterOptions options;
    options.rowGroupRows = 3;
    const auto reading = parquettest::readBack(parquettest::writeColumns(cases, options));
    EXPECT_READ(reading);
    for (const StatisticsCase& c : cases) {
        SCOPED_TRACE(c.spec.name);
        const std::vector<QJsonObject> chunks = reading.chunks(c.spec.name);
        ASSERT_EQ(chunks.size(), 2u);
        for (std::size_t g = 0; g < 2; ++g) {
            const Bounds& want = g == 0 ? c.first : c.second;
            EXPECT_EQ(field(chunks[g], "stats_min_value"), want.min) << "row group " << g;
            EXPECT_EQ(field(chunks[g], "stats_max_value"), want.max) << "row group " << g;
            EXPECT_EQ(field(chunks[g], "stats_null_count"), std::to_string(want.nulls)) << "row group " << g;
        }
    }
    const QJsonObject floats = reading.hyparquetStatistics(1, "float");
    EXPECT_EQ(field(floats, "min_value"), "-Infinity");
    EXPECT_EQ(field(floats, "max_value"), "Infinity");
}

// Long texts: the bounds are cut to 64 bytes on a character boundary,
// the max raised so that it stays above every value, and both marked as
// inexact; a max that cannot be raised within the text is left out.
TEST(ParquetStatistics, LongTextBoundsAreCutAndMarkedInexact) {
    SKIP_WITHOUT_READERS();
    const std::string accents = [] {
        std::string s;
        for (int i = 0; i < 40; ++i) s += "é";
        return s;
    }();
    const std::vector<Row> rows = {
        {std::string(100, 'a')}, {std::string(70, 'b')}, {std::string("c")},              // first row group
        {std::string(70, 'y') + "é"}, {std::string(65, 'z')}, {null},                     // second
        {std::string(63, 'x') + "é"}, {accents}, {std::string("~") + std::string(70, 'q')},  // third
    };
    parquet::WriterOptions options;
    options.rowGroupRows = 3;
    const auto reading = parquettest::readBack(
        parquettest::writeRows({column("text", PhysicalType::ByteArray, LogicalType::string())}, rows, options));
    EXPECT_READ(reading);
    const std::vector<QJsonObject> chunks = reading.chunks("text");
    ASSERT_EQ(chunks.size(), 3u);

    EXPECT_EQ(field(chunks[0], "stats_min_value"), std::string(64, 'a'));
    EXPECT_EQ(field(chunks[0], "min_is_exact"), "false");
    EXPECT_EQ(field(chunks[0], "stats_max_value"), "c");
    EXPECT_EQ(field(chunks[0], "max_is_exact"), "true");

    EXPECT_EQ(field(chunks[1], "stats_min_value"), std::string(64, 'y'));
    EXPECT_EQ(field(chunks[1], "stats_max_value"), std::string(63, 'z') + "{");
    EXPECT_EQ(field(chunks[1], "max_is_exact"), "false");

    // The cut falls inside "é", which stays whole or goes; the max's
    // last ASCII character before the cut is raised ("~" is the last one
    // that can be).
    EXPECT_EQ(field(chunks[2], "stats_min_value"), std::string(63, 'x'));
    EXPECT_EQ(field(chunks[2], "stats_max_value"), Text());
    // Every value still reads back whole.
    const auto duck = reading.duckdbRows();
    ASSERT_EQ(duck.size(), rows.size());
    EXPECT_EQ(duck[7][0], accents);
    EXPECT_EQ(reading.hyparquetRows()[0][0], std::string(100, 'a'));
}

std::string page(const parquettest::PageHeaderSeen& p) {
    auto number = [](const std::optional<std::string>& bytes) -> std::string {
        if (!bytes) return "-";
        if (bytes->size() != 8) return *bytes;
        std::int64_t v = 0;
        std::memcpy(&v, bytes->data(), 8);
        return std::to_string(v);
    };
    return std::to_string(p.type) + " " + std::to_string(p.numValues) + " values, encoding " +
           std::to_string(p.encoding) + ", nulls " + (p.nullCount ? std::to_string(*p.nullCount) : "-") + ", " +
           number(p.min) + ".." + number(p.max);
}

// Each data page's header has the counts and bounds of its own values;
// the dictionary page comes first; the pages fill their chunk exactly.
TEST(ParquetStatistics, EveryDataPageCarriesItsOwnStatistics) {
    struct Case {
        ColumnSpec spec;
        Row values;
        std::vector<std::string> pages;
    };
    ColumnSpec numbers = column("n", PhysicalType::Int64);
    numbers.dictionary = false;
    const std::vector<Case> cases = {
        {numbers,
         {std::int64_t{5}, null, std::int64_t{-2}, std::int64_t{7}, std::int64_t{7}, std::int64_t{8}, null, null, null,
          std::int64_t{1}},
         {"0 3 values, encoding 0, nulls 1, -2..5", "0 3 values, encoding 0, nulls 0, 7..8",
          "0 3 values, encoding 0, nulls 3, -..-", "0 1 values, encoding 0, nulls 0, 1..1"}},
        {column("s", PhysicalType::ByteArray, LogicalType::string()),
         {std::string("b"), std::string("a"), std::string("b"), std::string("a"), std::string("a"), null,
          std::string("c")},
         {"2 3 values, encoding 0, nulls -, -..-", "0 3 values, encoding 8, nulls 0, a..b",
          "0 3 values, encoding 8, nulls 1, a..a", "0 1 values, encoding 8, nulls 0, c..c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec.name);
        std::vector<Row> rows;
        for (const Cell& v : c.values) rows.push_back({v});
        parquet::WriterOptions options;
        options.pageRows = 3;
        const std::string file = parquettest::writeRows({c.spec}, rows, options);
        std::vector<std::string> seen;
        std::int64_t bytes = 0;
        for (const auto& p : parquettest::pagesOfOnlyChunk(file)) {
            seen.push_back(page(p));
            bytes += p.headerSize + p.compressedSize;
        }
        EXPECT_EQ(seen, c.pages);
        std::uint32_t footer = 0;
        std::memcpy(&footer, file.data() + file.size() - 8, 4);
        EXPECT_EQ(bytes, static_cast<std::int64_t>(file.size()) - 8 - footer - 4);
    }
}

}  // namespace
