/*
 * Builds type cases, each a column spec with four values and the text each reader is expected to
 * show for them, writes every case as one column of a single file, and reads the file back. The
 * first test compares DuckDB's and hyparquet's values and both readers' schema annotations. The
 * second test repeats the value checks for pages of one value and of many, with the writer's own
 * encodings and with each encoding forced, and adds polars as a third reader. Decimals are
 * compared to hyparquet's doubles with a tolerance. polarsText derives polars's expected text from
 * the other two lists.
 */
#include "ReadBack.h"

#include "parquet/Decimal.h"

#include <cmath>
#include <limits>

namespace {

using parquet::ColumnSpec;
using parquet::LogicalType;
using parquet::PhysicalType;
using parquet::TimeUnit;
using parquettest::Cell;
using parquettest::Row;
using parquettest::Text;

using parquettest::column;
using parquettest::decimal;
using parquettest::null;

// The signed columns check these limits directly, while the unsigned columns reuse -1 and the
// minimum as bit patterns: an unsigned 32-bit -1 is expected as 4294967295, and kInt32Min as
// 2147483648.
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// Each of the four values fills one row, in order. A null value is expected as an empty Text in
// every reader's list. An empty converted or logical Text expects that schema field to be absent.
struct TypeCase {
    ColumnSpec spec;
    Row values;                    // four values
    std::string duckdbType;
    std::vector<Text> duckdb;      // DuckDB's text of each value
    // An empty vector means hyparquet is expected to show DuckDB's texts. polarsText reads this
    // list directly for dates, times and timestamps, so those cases must fill it.
    std::vector<Text> hyparquet;   // hyparquet's, where it is not DuckDB's
    Text converted;                // the older annotation, as parquet_schema() names it
    Text logical;                  // the logical type, as hyparquet's schema has it
    // When this is true, the hyparquet list is ignored and expectClose checks hyparquet's double
    // against DuckDB's text.
    bool approximate = false;      // hyparquet reads decimals as doubles
};

// hyparquet's logical type of an INTEGER, a TIME or TIMESTAMP, a DECIMAL.
std::string integer(int bits, bool isSigned) {
    // Every field value, even the bit width and the sign, is quoted as a string, and the keys are
    // in alphabetical order. The schema check compares whole texts, so both of these must match
    // exactly.
    return R"({"bitWidth":")" + std::to_string(bits) + R"(","isSigned":")" + (isSigned ? "true" : "false") +
           R"(","type":"INTEGER"})";
}
// For example, temporal("TIME", false, "MICROS") gives
// {"isAdjustedToUTC":"false","type":"TIME","unit":"MICROS"}.
std::string temporal(const char* type, bool utc, const char* unit) {
    return std::string(R"({"isAdjustedToUTC":")") + (utc ? "true" : "false") + R"(","type":")" + type +
           R"(","unit":")" + unit + R"("})";
}
// For example, decimalType(9, 2) gives {"precision":"9","scale":"2","type":"DECIMAL"}.
std::string decimalType(int precision, int scale) {
    return R"({"precision":")" + std::to_string(precision) + R"(","scale":")" + std::to_string(scale) +
           R"(","type":"DECIMAL"})";
}

// Booleans, integers of every width and sign, floating point.
std::vector<TypeCase> numberCases() {
    using L = LogicalType;
    using P = PhysicalType;
    // Only annotated integers expect a converted type and a logical type. For the plain physical
    // types both are left empty, so both fields must be absent.
    return {
        {column("bool", P::Boolean), {true, false, null, true}, "BOOLEAN", {"true", "false", {}, "true"}, {}, {}, {}},
        {column("int32", P::Int32, {}, false), {kInt32Min, kInt32Max, 0, -1}, "INTEGER",
         {"-2147483648", "2147483647", "0", "-1"}, {}, {}, {}},
        {column("int64", P::Int64, {}, false), {kInt64Min, kInt64Max, std::int64_t{0}, std::int64_t{-1}}, "BIGINT",
         {"-9223372036854775808", "9223372036854775807", "0", "-1"}, {}, {}, {}},
        {column("int8", P::Int32, L::integer(8, true)), {-128, 127, null, 0}, "TINYINT", {"-128", "127", {}, "0"}, {},
         "INT_8", integer(8, true)},
        {column("uint8", P::Int32, L::integer(8, false)), {0, 255, 1, null}, "UTINYINT", {"0", "255", "1", {}}, {},
         "UINT_8", integer(8, false)},
        {column("int16", P::Int32, L::integer(16, true)), {-32768, 32767, null, -1}, "SMALLINT",
         {"-32768", "32767", {}, "-1"}, {}, "INT_16", integer(16, true)},
        {column("uint16", P::Int32, L::integer(16, false)), {0, 65535, null, 7}, "USMALLINT", {"0", "65535", {}, "7"},
         {}, "UINT_16", integer(16, false)},
        {column("int_32", P::Int32, L::integer(32, true)), {kInt32Min, kInt32Max, null, 0}, "INTEGER",
         {"-2147483648", "2147483647", {}, "0"}, {}, "INT_32", integer(32, true)},
        {column("uint32", P::Int32, L::integer(32, false)), {0, -1, kInt32Min, null}, "UINTEGER",
         {"0", "4294967295", "2147483648", {}}, {}, "UINT_32", integer(32, false)},
        {column("int_64", P::Int64, L::integer(64, true)), {kInt64Min, kInt64Max, null, std::int64_t{1}}, "BIGINT",
         {"-9223372036854775808", "9223372036854775807", {}, "1"}, {}, "INT_64", integer(64, true)},
        {column("uint64", P::Int64, L::integer(64, false)), {std::int64_t{0}, std::int64_t{-1}, kInt64Min, null},
         "UBIGINT", {"0", "18446744073709551615", "9223372036854775808", {}}, {}, "UINT_64", integer(64, false)},
        {column("float", P::Float), {-0.0f, std::numeric_limits<float>::max(), -1.5f, null}, "FLOAT",
         {"-0", "3.4028234663852886e+38", "-1.5", {}}, {}, {}, {}},
        {column("double", P::Double),
         {-0.0, std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(), -2.5}, "DOUBLE",
         {"-0", "1.7976931348623157e+308", "5e-324", "-2.5"}, {}, {}, {}},
    };
}

// Texts, bytes, dates and times, decimals.
std::vector<TypeCase> otherCases() {
    using L = LogicalType;
    using P = PhysicalType;
    const L utcMicros = L::timestamp(TimeUnit::Micros, true);
    const L localMicros = L::timestamp(TimeUnit::Micros, false);
    // For dates, times and timestamps, hyparquet is expected to show the stored integer while
    // DuckDB renders it. For example, date -719162 reads as 0001-01-01 in DuckDB but stays
    // "-719162" in hyparquet. hyparquet shows the enum's bytes as hex ("small" as x736d616c6c).
    // The local TIME and TIMESTAMP expect no converted type, while their UTC forms do.
    return {
        {column("text", P::ByteArray, L::string()), {std::string(), std::string("żółw 🐢"), null, std::string("a\nb")},
         "VARCHAR", {"", "żółw 🐢", {}, "a\nb"}, {}, "UTF8", R"({"type":"STRING"})"},
        {column("bytes", P::ByteArray), {std::string("\0\x01\xff", 3), std::string(), null, std::string("A")}, "BLOB",
         {"x0001ff", "x", {}, "x41"}, {}, {}, {}},
        {column("fixed", P::FixedLenByteArray, {}, true, 3), {std::string("\0\0\0", 3), null, std::string("abc"),
         std::string("\xff\xfe\xfd")}, "BLOB", {"x000000", {}, "x616263", "xfffefd"}, {}, {}, {}},
        {column("json", P::ByteArray, L::json()), {std::string(R"({"a":[1,2]})"), std::string("[]"), null,
         std::string("\"é\"")}, "JSON", {R"({"a":[1,2]})", "[]", {}, "\"é\""}, {}, "JSON",
         R"({"type":"JSON"})"},
        {column("enum", P::ByteArray, L::enumeration()), {std::string("small"), std::string("large"), null,
         std::string("small")}, "VARCHAR", {"small", "large", {}, "small"},
         {"x736d616c6c", "x6c61726765", {}, "x736d616c6c"}, "ENUM", R"({"type":"ENUM"})"},
        {column("date", P::Int32, L::date()), {0, -719162, 2932896, null}, "DATE",
         {"1970-01-01", "0001-01-01", "9999-12-31", {}}, {"0", "-719162", "2932896", {}}, "DATE",
         R"({"type":"DATE"})"},
        {column("time", P::Int64, L::time(TimeUnit::Micros, false)), {std::int64_t{0}, std::int64_t{86399999999},
         std::int64_t{45296000001}, null}, "TIME", {"00:00:00", "23:59:59.999999", "12:34:56.000001", {}},
         {"0", "86399999999", "45296000001", {}}, {},
         temporal("TIME", false, "MICROS")},
        {column("time_ms_utc", P::Int32, L::time(TimeUnit::Millis, true)), {0, 45296789, null, 86399999},
         "TIME WITH TIME ZONE", {"00:00:00+00", "12:34:56.789+00", {}, "23:59:59.999+00"},
         {"0", "45296789", {}, "86399999"}, "TIME_MILLIS",
         temporal("TIME", true, "MILLIS")},
        {column("local_ts", P::Int64, localMicros), {std::int64_t{0}, std::int64_t{-1}, std::int64_t{253402300799999999},
         null}, "TIMESTAMP", {"1970-01-01 00:00:00", "1969-12-31 23:59:59.999999", "9999-12-31 23:59:59.999999", {}},
         {"0", "-1", "253402300799999999", {}}, {},
         temporal("TIMESTAMP", false, "MICROS")},
        {column("utc_ts", P::Int64, utcMicros), {std::int64_t{0}, std::int64_t{1700000000123456}, null,
         std::int64_t{-86400000000}}, "TIMESTAMP WITH TIME ZONE",
         {"1970-01-01 00:00:00+00", "2023-11-14 22:13:20.123456+00", {}, "1969-12-31 00:00:00+00"},
         {"0", "1700000000123456", {}, "-86400000000"}, "TIMESTAMP_MICROS",
         temporal("TIMESTAMP", true, "MICROS")},
        {column("utc_ts_ms", P::Int64, L::timestamp(TimeUnit::Millis, true)), {std::int64_t{1700000000123}, null,
         std::int64_t{0}, std::int64_t{-1}}, "TIMESTAMP WITH TIME ZONE",
         {"2023-11-14 22:13:20.123+00", {}, "1970-01-01 00:00:00+00", "1969-12-31 23:59:59.999+00"},
         {"1700000000123", {}, "0", "-1"}, "TIMESTAMP_MILLIS",
         temporal("TIMESTAMP", true, "MILLIS")},
        {column("dec9", P::Int32, L::decimal(9, 2)), {-999999999, 1, null, 0}, "DECIMAL(9,2)",
         {"-9999999.99", "0.01", {}, "0.00"}, {}, "DECIMAL", decimalType(9, 2), true},
        {column("dec18", P::Int64, L::decimal(18, 6)), {std::int64_t{-999999999999999999}, std::int64_t{123456},
         null, std::int64_t{999999999999999999}}, "DECIMAL(18,6)",
         {"-999999999999.999999", "0.123456", {}, "999999999999.999999"}, {}, "DECIMAL",
         decimalType(18, 6), true},
        {column("dec38", P::FixedLenByteArray, L::decimal(38, 10), true, 16),
         {decimal("-9999999999999999999999999999.9999999999", 10, 16),
          decimal("1234567890123456789012345678.0123456789", 10, 16), null, decimal("-0.0000000001", 10, 16)},
         "DECIMAL(38,10)",
         {"-9999999999999999999999999999.9999999999", "1234567890123456789012345678.0123456789", {}, "-0.0000000001"},
         {}, "DECIMAL", decimalType(38, 10), true},
        {column("dec5", P::FixedLenByteArray, L::decimal(5, 0), false, 3),
         {decimal("-99999", 0, 3), decimal("99999", 0, 3), decimal("0", 0, 3), decimal("-1", 0, 3)}, "DECIMAL(5,0)",
         {"-99999", "99999", "0", "-1"}, {}, "DECIMAL", decimalType(5, 0), true},
        {column("dec_bytes", P::ByteArray, L::decimal(20, 4)),
         {decimal("-1", 4), decimal("1234567890123456.7890", 4), null, decimal("-0.0128", 4)}, "DECIMAL(20,4)",
         {"-1.0000", "1234567890123456.7890", {}, "-0.0128"}, {}, "DECIMAL", decimalType(20, 4), true},
    };
}

// hyparquet's double against the exact decimal text.
void expectClose(const Text& got, const Text& want) {
    // Because this assertion sits in a void helper, a mismatch in nullness stops only this
    // comparison and not the whole test.
    ASSERT_EQ(got.has_value(), want.has_value());
    if (!want) return;
    // The tolerance is relative, with a tiny absolute floor so that a zero still compares. For
    // "-0.0000000001", w is -1e-10 and the allowed error is about 1e-25. Thirty-eight-digit
    // decimals exceed a double's precision, which 1e-15 still covers.
    const double w = std::stod(*want);
    EXPECT_NEAR(std::stod(*got), w, std::abs(w) * 1e-15 + 1e-300) << *got << " for " << *want;
}

TEST(ParquetTypes, EveryTypeReadsBackExactlyInBothReaders) {
    SKIP_WITHOUT_READERS();
    // The number cases come first and the others after, so column i of every reader's rows belongs
    // to cases[i].
    std::vector<TypeCase> cases = numberCases();
    for (TypeCase& c : otherCases()) cases.push_back(std::move(c));
    const auto reading = parquettest::readBack(parquettest::writeColumns(cases));
    EXPECT_READ(reading);
    const auto duck = reading.duckdbRows();
    const auto hyp = reading.hyparquetRows();
    // There are four rows because each case holds exactly four values.
    ASSERT_EQ(duck.size(), 4u);
    ASSERT_EQ(hyp.size(), 4u);
    // Each DuckDB type entry is an array whose second element is the type name; the loop reads
    // that element.
    const QJsonArray types = reading.duckdb.value(QLatin1String("types")).toArray();
    ASSERT_EQ(types.size(), static_cast<qsizetype>(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TypeCase& c = cases[i];
        SCOPED_TRACE(c.spec.name);
        EXPECT_EQ(types[i].toArray()[1].toString().toStdString(), c.duckdbType);
        // The expected text is chosen once per case, while approximate cases bypass it.
        const std::vector<Text>& hypWanted = c.hyparquet.empty() ? c.duckdb : c.hyparquet;
        for (std::size_t r = 0; r < 4; ++r) {
            EXPECT_EQ(duck[r][i], c.duckdb[r]) << "row " << r;
            if (c.approximate)
                expectClose(hyp[r][i], c.duckdb[r]);
            else
                EXPECT_EQ(hyp[r][i], hypWanted[r]) << "row " << r;
        }
        const QJsonObject schema = reading.schema(c.spec.name);
        EXPECT_EQ(parquettest::field(schema, "converted_type"), c.converted);
        EXPECT_EQ(parquettest::field(schema, "repetition_type"), c.spec.optional ? "OPTIONAL" : "REQUIRED");
        const QJsonObject element = reading.hyparquetSchema(c.spec.name);
        EXPECT_EQ(parquettest::field(element, "converted_type"), c.converted);
        EXPECT_EQ(parquettest::field(element, "logical_type"), c.logical);
        const bool isDecimal = c.spec.logical.kind == LogicalType::Kind::Decimal;
        // Precision and scale are expected only for decimals, and type_length only when the spec
        // gives a nonzero length; otherwise each field must be absent.
        EXPECT_EQ(parquettest::field(schema, "precision"), isDecimal ? Text(std::to_string(c.spec.logical.precision)) : Text());
        EXPECT_EQ(parquettest::field(schema, "scale"), isDecimal ? Text(std::to_string(c.spec.logical.scale)) : Text());
        EXPECT_EQ(parquettest::field(schema, "type_length"), c.spec.typeLength ? Text(std::to_string(c.spec.typeLength)) : Text());
    }
}

}  // namespace

namespace {

// polars's text of a value: DuckDB's, but for the numbers polars holds of
// dates and timestamps (as hyparquet's), and of a time of day in
// nanoseconds.
Text polarsText(const TypeCase& c, std::size_t row) {
    using Kind = LogicalType::Kind;
    // Dates and timestamps take hyparquet's raw number. Non-time kinds, and a null time, take
    // DuckDB's text, which for a null is also empty.
    const Kind kind = c.spec.logical.kind;
    if (kind == Kind::Date || kind == Kind::Timestamp) return c.hyparquet[row];
    if (kind != Kind::Time || !c.hyparquet[row]) return c.duckdb[row];
    // Times are scaled to nanoseconds. For example, "45296789" in milliseconds times 1000000 gives
    // 45296789000000, and microsecond "45296000001" times 1000 gives 45296000001000.
    const long long perUnit = c.spec.logical.unit == TimeUnit::Millis ? 1000000 : 1000;
    return std::to_string(std::stoll(*c.hyparquet[row]) * perUnit);
}

// takes decides where the forced name must show up in a column's encodings. A column it rejects is
// expected to list exactly "PLAIN, RLE".
struct ForcedEncoding {
    parquet::format::Encoding encoding;
    const char* name;                        // as DuckDB lists it
    bool (*takes)(const ColumnSpec& spec);   // the column types it is written in
};

const std::vector<ForcedEncoding>& forcedEncodings() {
    using E = parquet::format::Encoding;
    using P = PhysicalType;
    // PLAIN rejects every spec, so forcing it expects "PLAIN, RLE" on all columns. The static
    // vector is built once and returned by reference.
    static const std::vector<ForcedEncoding> all = {
        {E::Plain, "PLAIN", [](const ColumnSpec&) { return false; }},
        {E::RleDictionary, "RLE_DICTIONARY", [](const ColumnSpec& s) { return s.type != P::Boolean; }},
        {E::DeltaBinaryPacked, "DELTA_BINARY_PACKED",
         [](const ColumnSpec& s) { return s.type == P::Int32 || s.type == P::Int64; }},
        {E::ByteStreamSplit, "BYTE_STREAM_SPLIT",
         [](const ColumnSpec& s) { return s.type == P::Float || s.type == P::Double; }},
        // Not for a DECIMAL in a byte array, which DuckDB reads as a number.
        {E::DeltaLengthByteArray, "DELTA_LENGTH_BYTE_ARRAY",
         [](const ColumnSpec& s) { return s.type == P::ByteArray && s.logical.kind != LogicalType::Kind::Decimal; }},
    };
    return all;
}

// Rows from all three readers must have four entries each before any column is checked.
void expectEveryValue(const parquettest::Reading& reading, const std::vector<TypeCase>& cases) {
    const auto duck = reading.duckdbRows();
    const auto hyp = reading.hyparquetRows();
    const auto polars = reading.polarsRows();
    ASSERT_EQ(duck.size(), 4u);
    ASSERT_EQ(hyp.size(), 4u);
    ASSERT_EQ(polars.size(), 4u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TypeCase& c = cases[i];
        SCOPED_TRACE(c.spec.name);
        for (std::size_t r = 0; r < 4; ++r) {
            EXPECT_EQ(duck[r][i], c.duckdb[r]) << "row " << r;
            if (c.approximate)
                expectClose(hyp[r][i], c.duckdb[r]);
            else
                EXPECT_EQ(hyp[r][i], c.hyparquet.empty() ? c.duckdb[r] : c.hyparquet[r]) << "row " << r;
            EXPECT_EQ(polars[r][i], polarsText(c, r)) << "row " << r;
        }
    }
}

}  // namespace

// Each encoding forced on every column whose type takes it (the others
// PLAIN), and the writer's own choice: in one page, and in pages of one
// value each (a null alone makes a page without values).
TEST(ParquetTypes, EveryTypeReadsBackExactlyInEachEncodingInThreeReaders) {
    SKIP_WITHOUT_READERS();
    std::vector<TypeCase> cases = numberCases();
    for (TypeCase& c : otherCases()) cases.push_back(std::move(c));
    // With one value per page, a null alone makes a page without values; 1000 exceeds four rows,
    // so everything lands in one page.
    for (const std::size_t pageRows : {std::size_t{1}, std::size_t{1000}}) {
        // options is declared inside the page-size loop, so each writer's-choice pass starts with
        // no forced encoding left over from the previous iteration.
        parquet::WriterOptions options;
        options.pageRows = pageRows;
        options.encodings = parquet::ValueEncodings::Auto;
        {
            SCOPED_TRACE("pages of " + std::to_string(pageRows) + " values, the writer's choice");
            const auto reading = parquettest::readBack(parquettest::writeColumns(cases, options));
            EXPECT_READ(reading);
            expectEveryValue(reading, cases);
        }
        for (const ForcedEncoding& forced : forcedEncodings()) {
            SCOPED_TRACE(std::string("pages of ") + std::to_string(pageRows) + " values, " + forced.name);
            // Each forced pass overwrites the previous encoding on the shared options before
            // writing a fresh file.
            options.forcedEncoding = forced.encoding;
            const auto reading = parquettest::readBack(parquettest::writeColumns(cases, options));
            EXPECT_READ(reading);
            expectEveryValue(reading, cases);
            for (const TypeCase& c : cases) {
                // Only the first chunk is read. A missing field becomes "", which fails both
                // expectations below.
                const std::string encodings = parquettest::field(reading.chunks(c.spec.name).at(0), "encodings").value_or("");
                if (forced.takes(c.spec))
                    EXPECT_NE(encodings.find(forced.name), std::string::npos) << c.spec.name << ": " << encodings;
                else
                    EXPECT_EQ(encodings, "PLAIN, RLE") << c.spec.name;
            }
        }
    }
}
