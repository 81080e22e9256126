// What the writer encodes each column chunk with when it may choose
// (ValueEncodings::Auto), what it writes when told Plain, and that every
// encoding of long columns (many blocks, full 64-bit differences, nulls)
// reads back exactly in DuckDB, hyparquet and polars.

#include "PageHeaders.h"
#include "ReadBack.h"

#include <charconv>
#include <cstring>
#include <functional>

namespace {

using parquet::ColumnSpec;
using parquet::Compression;
using parquet::LogicalType;
using parquet::PhysicalType;
using parquet::ValueEncodings;
using parquet::WriterOptions;
using parquettest::Cell;
using parquettest::column;
using parquettest::field;
using parquettest::null;
using parquettest::Text;

constexpr int kRows = 5000;

std::uint64_t mixed(std::uint64_t i) {
    std::uint64_t z = i * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E5C9ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string hex(const std::string& bytes) {
    std::string h = "x";
    for (unsigned char b : bytes) h += "0123456789abcdef"[b >> 4], h += "0123456789abcdef"[b & 15];
    return h;
}

// One column of the table: its values, how every reader shows them, and
// the encodings DuckDB lists for its chunk when the writer chooses and
// when it writes Plain.
struct ChoiceColumn {
    ColumnSpec spec;
    std::function<Cell(int)> value;
    std::function<Text(int)> shown;   // for doubles: nullopt, compared as numbers
    const char* chosen;
    const char* plain;
};

const char* const kDictionary = "PLAIN, RLE, RLE_DICTIONARY";
const char* const kPlain = "PLAIN, RLE";

std::vector<ChoiceColumn> choiceColumns() {
    using L = LogicalType;
    using P = PhysicalType;
    const char* cities[] = {"Oslo", "Kraków", "Lima", "Nuuk"};
    auto randomDouble = [](int i) {
        return static_cast<double>(mixed(i) >> 11) / 9007199254740992.0 * 1000.0 - 500.0;
    };
    auto longText = [](int i) {
        return "note " + std::to_string(i) + std::string(40 + i % 23, static_cast<char>('a' + i % 26));
    };
    auto randomBytes = [](int i) {
        std::string b(16, '\0');
        const std::uint64_t h[2] = {mixed(i), mixed(i + kRows)};
        std::memcpy(b.data(), h, 16);
        return b;
    };
    return {
        {column("id", P::Int64, {}, false), [](int i) { return Cell(std::int64_t{i} + 1); },
         [](int i) { return Text(std::to_string(i + 1)); }, "RLE, DELTA_BINARY_PACKED", kPlain},
        {column("cycle", P::Int32, L::integer(32, true)), [](int i) { return i % 7 == 0 ? null : Cell(i % 1000); },
         [](int i) { return i % 7 == 0 ? Text() : Text(std::to_string(i % 1000)); }, "RLE, DELTA_BINARY_PACKED",
         kPlain},
        {column("code", P::Int32), [](int i) { return Cell(100 + i % 3); },
         [](int i) { return Text(std::to_string(100 + i % 3)); }, kDictionary, kDictionary},
        {column("hash", P::Int64), [](int i) { return Cell(static_cast<std::int64_t>(mixed(i))); },
         [](int i) { return Text(std::to_string(static_cast<std::int64_t>(mixed(i)))); }, kPlain, kPlain},
        {column("ratio", P::Double), [=](int i) { return i % 5 == 0 ? null : Cell(randomDouble(i)); },
         [](int) { return Text(); }, "RLE, BYTE_STREAM_SPLIT", kPlain},
        {column("grade", P::Double), [](int i) { return Cell(i % 4 * 0.5); }, [](int) { return Text(); }, kDictionary,
         kDictionary},
        {column("city", P::ByteArray, L::string()), [=](int i) { return Cell(std::string(cities[i % 4])); },
         [=](int i) { return Text(cities[i % 4]); }, kDictionary, kDictionary},
        {column("note", P::ByteArray, L::string()), [=](int i) { return i % 9 == 0 ? null : Cell(longText(i)); },
         [=](int i) { return i % 9 == 0 ? Text() : Text(longText(i)); }, "RLE, DELTA_LENGTH_BYTE_ARRAY", kPlain},
        {column("flag", P::Boolean), [](int i) { return Cell(i % 3 == 0); },
         [](int i) { return Text(i % 3 == 0 ? "true" : "false"); }, kPlain, kPlain},
        {column("raw", P::FixedLenByteArray, {}, true, 16), [=](int i) { return Cell(randomBytes(i)); },
         [=](int i) { return Text(hex(randomBytes(i))); }, kPlain, kPlain},
    };
}

std::string writeTable(const std::vector<ChoiceColumn>& columns, const WriterOptions& options) {
    std::vector<ColumnSpec> specs;
    for (const ChoiceColumn& c : columns) specs.push_back(c.spec);
    std::vector<parquettest::Row> rows(kRows);
    for (int r = 0; r < kRows; ++r)
        for (const ChoiceColumn& c : columns) rows[r].push_back(c.value(r));
    return parquettest::writeRows(specs, rows, options);
}

// A reader's text of a double is the written double exactly.
bool sameDouble(const Text& got, const Cell& written) {
    if (std::holds_alternative<std::monostate>(written)) return !got;
    if (!got) return false;
    double v = 0;
    const auto [end, error] = std::from_chars(got->data(), got->data() + got->size(), v);
    return error == std::errc() && end == got->data() + got->size() && v == std::get<double>(written);
}

void expectRows(const char* reader, const std::vector<std::vector<Text>>& rows,
                const std::vector<ChoiceColumn>& columns) {
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows)) << reader;
    for (int r = 0; r < kRows; ++r) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const ChoiceColumn& c = columns[i];
            if (c.spec.type == PhysicalType::Double)
                ASSERT_TRUE(sameDouble(rows[r][i], c.value(r))) << reader << " " << c.spec.name << " row " << r;
            else
                ASSERT_EQ(rows[r][i], c.shown(r)) << reader << " " << c.spec.name << " row " << r;
        }
    }
}

void expectEveryRow(const parquettest::Reading& reading, const std::vector<ChoiceColumn>& columns) {
    EXPECT_READ(reading);
    expectRows("DuckDB", reading.duckdbRows(), columns);
    expectRows("hyparquet", reading.hyparquetRows(), columns);
    expectRows("polars", reading.polarsRows(), columns);
}

}  // namespace

// Sorted ids and a number that climbs in steps go delta; random doubles
// split their bytes; few distinct values, numbers or texts, keep the
// dictionary; long distinct texts pack their lengths; random 64-bit
// numbers, flags and random bytes stay PLAIN. Told Plain, the writer uses
// the dictionary or PLAIN alone, as it always has.
TEST(ParquetChoice, EachChunkTakesTheEncodingThatMakesItSmallest) {
    SKIP_WITHOUT_READERS();
    const std::vector<ChoiceColumn> columns = choiceColumns();
    for (const ValueEncodings encodings : {ValueEncodings::Auto, ValueEncodings::Plain}) {
        const bool chosen = encodings == ValueEncodings::Auto;
        SCOPED_TRACE(chosen ? "the writer's choice" : "plain");
        WriterOptions options;
        options.encodings = encodings;
        const auto reading = parquettest::readBack(writeTable(columns, options));
        expectEveryRow(reading, columns);
        for (const ChoiceColumn& c : columns)
            EXPECT_EQ(field(reading.chunks(c.spec.name).at(0), "encodings"), chosen ? c.chosen : c.plain)
                << c.spec.name;
    }
    // Without a codec split bytes gain nothing.
    WriterOptions uncompressed;
    uncompressed.encodings = ValueEncodings::Auto;
    uncompressed.compression = Compression::Uncompressed;
    const auto reading = parquettest::readBack(writeTable(columns, uncompressed));
    EXPECT_EQ(field(reading.chunks("ratio").at(0), "encodings"), kPlain);
}

// Many blocks of differences, some as wide as 64 bits, pages that end
// inside a block, nulls: every forced encoding over several row groups.
TEST(ParquetChoice, LongColumnsReadBackInEveryEncoding) {
    SKIP_WITHOUT_READERS();
    const std::vector<ChoiceColumn> columns = choiceColumns();
    using E = parquet::format::Encoding;
    for (const E encoding : {E::DeltaBinaryPacked, E::ByteStreamSplit, E::DeltaLengthByteArray, E::RleDictionary}) {
        SCOPED_TRACE(static_cast<int>(encoding));
        WriterOptions options;
        options.forcedEncoding = encoding;
        options.rowGroupRows = 2000;
        options.pageRows = 777;
        expectEveryRow(parquettest::readBack(writeTable(columns, options)), columns);
    }
}

// Every data page of a chunk says the chunk's encoding in its header and
// keeps its own statistics; a page of nulls alone has no values to encode.
TEST(ParquetChoice, DataPagesSayTheirEncodingAndKeepTheirStatistics) {
    std::vector<parquettest::Row> rows;
    for (int i = 0; i < 10; ++i) rows.push_back({i >= 3 && i < 6 ? null : Cell(std::int64_t{i} * 10)});
    WriterOptions options;
    options.encodings = ValueEncodings::Auto;
    options.pageRows = 3;
    const std::string file = parquettest::writeRows({column("n", PhysicalType::Int64)}, rows, options);
    std::vector<std::string> seen;
    for (const auto& p : parquettest::pagesOfOnlyChunk(file)) {
        std::int64_t min = 0, max = 0;
        if (p.min) std::memcpy(&min, p.min->data(), 8);
        if (p.max) std::memcpy(&max, p.max->data(), 8);
        seen.push_back(std::to_string(p.numValues) + " values, encoding " + std::to_string(p.encoding) + ", nulls " +
                       std::to_string(p.nullCount.value_or(-1)) +
                       (p.min ? ", " + std::to_string(min) + ".." + std::to_string(max) : ""));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"3 values, encoding 5, nulls 0, 0..20", "3 values, encoding 0, nulls 3",
                                              "3 values, encoding 5, nulls 0, 60..80",
                                              "1 values, encoding 5, nulls 0, 90..90"}));
}
