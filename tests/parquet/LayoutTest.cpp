/*
 * Writes tables through the parquet writer, reads the bytes back with DuckDB and hyparquet, and
 * checks both the rows each reader shows and the layout in their metadata. The tests cover how
 * rows split into row groups by count and by bytes, where a dictionary is used and how a full one
 * falls back to PLAIN, and every compression codec. They also check that background compression
 * yields identical bytes, that the footer keeps names and key-value pairs, and that a table
 * without rows keeps its columns. Table keeps written rows and expected text side by side, and
 * mixedTable fills one with nulls and repeated values.
 */
#include "ReadBack.h"

#include "parquet/ByteSink.h"

#include <QJsonDocument>

#include <cstring>

namespace {

using parquet::ColumnSpec;
using parquet::Compression;
using parquet::LogicalType;
using parquet::PhysicalType;
using parquet::WriterOptions;
using parquettest::Cell;
using parquettest::column;
using parquettest::field;
using parquettest::null;
using parquettest::Row;
using parquettest::Text;

// Rows and what the readers must show for them, built side by side.
struct Table {
    // Parallel to rows: shown[r][c] is the text a reader must give for rows[r][c], and an empty
    // Text stands for null.
    std::vector<ColumnSpec> columns;
    std::vector<Row> rows;
    std::vector<std::vector<Text>> shown;
};

// An id, a text of few distinct values with nulls, a number with nulls, a
// flag, and a text that is null but for one row.
Table mixedTable(int rowCount) {
    Table t;
    t.columns = {column("id", PhysicalType::Int64, {}, false), column("city", PhysicalType::ByteArray, LogicalType::string()),
                 column("score", PhysicalType::Double), column("flag", PhysicalType::Boolean),
                 column("rare", PhysicalType::ByteArray, LogicalType::string())};
    // Includes an empty string, a value distinct from null: row 2 writes "" and expects "", while
    // rows divisible by 11 write null.
    const char* cities[] = {"Oslo", "Kraków", "", "Ōsaka", "Lima", "Nuuk", "Ulm"};
    for (int i = 0; i < rowCount; ++i) {
        const bool cityNull = i % 11 == 0;
        const bool scoreNull = i % 5 == 0;
        // The text of i * 0.5 is the whole half of i plus ".5" for odd i, so row 7 expects "3.5";
        // halves print exactly, so string comparison works.
        const std::string score = std::to_string(i / 2) + (i % 2 ? ".5" : "");
        t.rows.push_back({std::int64_t{i}, cityNull ? null : Cell(std::string(cities[i % 7])),
                          scoreNull ? null : Cell(i * 0.5), i % 3 == 0, i == 1500 ? Cell(std::string("once")) : null});
        t.shown.push_back({std::to_string(i), cityNull ? Text() : Text(cities[i % 7]), scoreNull ? Text() : Text(score),
                           i % 3 == 0 ? "true" : "false", i == 1500 ? Text("once") : Text()});
    }
    return t;
}

void expectRows(const parquettest::Reading& reading, const Table& t) {
    EXPECT_READ(reading);
    // Both readers must match the whole grid, values and nulls, in row order.
    EXPECT_EQ(reading.duckdbRows(), t.shown);
    EXPECT_EQ(reading.hyparquetRows(), t.shown);
}

std::vector<std::string> rowGroupSizes(const parquettest::Reading& reading, const std::string& column) {
    std::vector<std::string> sizes;
    // One entry per row group, in file order, taken from each chunk of the column; an empty string
    // stands in if the field is missing.
    for (const QJsonObject& chunk : reading.chunks(column)) sizes.push_back(field(chunk, "row_group_num_rows").value_or(""));
    return sizes;
}

TEST(ParquetLayout, RowGroupsAndPagesKeepEveryRowInOrder) {
    SKIP_WITHOUT_READERS();
    const Table t = mixedTable(3500);
    WriterOptions options;
    // 3500 rows at 1000 per group leave a final group of 500. Pages of 300 rows leave each full
    // group ending on a page of 100 rows.
    options.rowGroupRows = 1000;
    options.pageRows = 300;
    const auto reading = parquettest::readBack(parquettest::writeRows(t.columns, t.rows, options));
    expectRows(reading, t);
    EXPECT_EQ(rowGroupSizes(reading, "id"), (std::vector<std::string>{"1000", "1000", "1000", "500"}));
    EXPECT_EQ(field(reading.duckdb.value(QLatin1String("file")).toObject(), "num_rows"), "3500");
}

TEST(ParquetLayout, RowGroupEndsAtItsByteLimit) {
    SKIP_WITHOUT_READERS();
    Table t;
    t.columns = {column("text", PhysicalType::ByteArray, LogicalType::string())};
    for (int i = 0; i < 200; ++i) {
        const std::string value(1000, static_cast<char>('a' + i % 26));
        t.rows.push_back({value});
        t.shown.push_back({value});
    }
    WriterOptions options;
    options.rowGroupBytes = 64 << 10;   // 66 rows of 1000 bytes and their lengths reach it
    const auto reading = parquettest::readBack(parquettest::writeRows(t.columns, t.rows, options));
    expectRows(reading, t);
    // 200 rows at 66 per group make three full groups and 2 rows left over.
    EXPECT_EQ(rowGroupSizes(reading, "text"), (std::vector<std::string>{"66", "66", "66", "2"}));
}

TEST(ParquetLayout, DictionaryOnlyWhereItPays) {
    SKIP_WITHOUT_READERS();
    Table t;
    // Written with default options, so the dictionary choice is the writer's. city repeats 5
    // values and code repeats 3, while id is i × 7919, so every id is distinct. plain_city carries
    // city's values with the dictionary turned off.
    t.columns = {column("city", PhysicalType::ByteArray, LogicalType::string()), column("id", PhysicalType::Int64),
                 column("plain_city", PhysicalType::ByteArray, LogicalType::string()),
                 column("code", PhysicalType::Int32)};
    // Index 2 is plain_city, which is identical to city but for this switch.
    t.columns[2].dictionary = false;
    const char* cities[] = {"Oslo", "Lima", "Ulm", "Nuuk", "Bern"};
    for (int i = 0; i < 2000; ++i) {
        const std::string city = cities[i % 5];
        t.rows.push_back({city, std::int64_t{i} * 7919, city, 100 + i % 3});
        t.shown.push_back({city, std::to_string(i * 7919), city, std::to_string(100 + i % 3)});
    }
    const auto reading = parquettest::readBack(parquettest::writeRows(t.columns, t.rows));
    expectRows(reading, t);
    struct Want {
        const char* column;
        const char* encodings;
        bool dictionary;
    };
    for (const Want& w : {Want{"city", "PLAIN, RLE, RLE_DICTIONARY", true}, Want{"id", "PLAIN, RLE", false},
                          Want{"plain_city", "PLAIN, RLE", false}, Want{"code", "PLAIN, RLE, RLE_DICTIONARY", true}}) {
        SCOPED_TRACE(w.column);
        const QJsonObject chunk = reading.chunks(w.column).at(0);
        EXPECT_EQ(field(chunk, "encodings"), w.encodings);
        // The metadata has a dictionary page offset only for a chunk that uses a dictionary.
        EXPECT_EQ(field(chunk, "dictionary_page_offset").has_value(), w.dictionary);
    }
}

// A dictionary that outgrows its limit halfway: the pages before use it,
// the pages after are PLAIN, and every value reads back.
TEST(ParquetLayout, FullDictionaryFallsBackToPlainForTheRestOfTheChunk) {
    SKIP_WITHOUT_READERS();
    Table t;
    t.columns = {column("text", PhysicalType::ByteArray, LogicalType::string())};
    for (int i = 0; i < 3000; ++i) {
        // The first 1000 rows repeat 10 short texts. After that each text is distinct, its number
        // followed by 100 dots, so the dictionary only grows.
        std::string value = i < 1000 ? "short " + std::to_string(i % 10) : std::to_string(i) + std::string(100, '.');
        // Every 97th row, row 0 included, is null and adds no value.
        if (i % 97 == 0) {
            t.rows.push_back({null});
            t.shown.push_back({Text()});
            continue;
        }
        t.rows.push_back({value});
        t.shown.push_back({value});
    }
    WriterOptions options;
    options.pageRows = 500;
    // 16 KiB: long texts take about 108 bytes each with their length, so roughly 150 of them fill
    // it.
    options.dictionaryBytes = 16 << 10;
    const auto reading = parquettest::readBack(parquettest::writeRows(t.columns, t.rows, options));
    expectRows(reading, t);
    const QJsonObject chunk = reading.chunks("text").at(0);
    EXPECT_EQ(field(chunk, "encodings"), "PLAIN, RLE, RLE_DICTIONARY");
    EXPECT_TRUE(field(chunk, "dictionary_page_offset").has_value());
    // hyparquet's encoding_stats for the first row group's first column, with one entry per page
    // type and encoding giving its page count.
    const QJsonArray pages = reading.hyparquet.value(QLatin1String("rowGroups"))[0]
                                 .toObject()
                                 .value(QLatin1String("columns"))[0]
                                 .toObject()
                                 .value(QLatin1String("meta_data"))
                                 .toObject()
                                 .value(QLatin1String("encoding_stats"))
                                 .toArray();
    QStringList counts;
    // Each entry becomes "type encoding count", so the whole list compares as one string.
    for (const QJsonValue& p : pages)
        counts << p[QLatin1String("page_type")].toString() + QLatin1Char(' ') + p[QLatin1String("encoding")].toString() +
                      QLatin1Char(' ') + p[QLatin1String("count")].toString();
    // Two pages of 500 short texts; a third that ends early, when some 150
    // long texts have filled the dictionary; the remaining 1850 or so
    // values in four PLAIN pages.
    EXPECT_EQ(counts.join(QStringLiteral("; ")).toStdString(),
              "DATA_PAGE RLE_DICTIONARY 3; DATA_PAGE PLAIN 4; DICTIONARY_PAGE PLAIN 1");
}

TEST(ParquetLayout, EveryCodecReadsBackInBothReaders) {
    SKIP_WITHOUT_READERS();
    const Table t = mixedTable(2500);
    struct Codec {
        Compression compression;
        int level;
        const char* name;
    };
    // Gzip and Zstd are written at level 0 and at a higher level. 2500 rows at 2000 per group give
    // two row groups, each cut into 700-row pages.
    for (const Codec& c : {Codec{Compression::Uncompressed, 0, "UNCOMPRESSED"}, Codec{Compression::Snappy, 0, "SNAPPY"},
                           Codec{Compression::Gzip, 0, "GZIP"}, Codec{Compression::Gzip, 9, "GZIP"},
                           Codec{Compression::Zstd, 0, "ZSTD"}, Codec{Compression::Zstd, 19, "ZSTD"}}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.level));
        WriterOptions options;
        options.compression = c.compression;
        options.compressionLevel = c.level;
        options.rowGroupRows = 2000;
        options.pageRows = 700;
        const auto reading = parquettest::readBack(parquettest::writeRows(t.columns, t.rows, options));
        expectRows(reading, t);
        // Every city chunk, one per row group, must name the codec. With a codec its compressed
        // size must be below the uncompressed size; without one the two sizes must be equal.
        for (const QJsonObject& chunk : reading.chunks("city")) {
            EXPECT_EQ(field(chunk, "compression"), c.name);
            const auto compressed = std::stoll(field(chunk, "total_compressed_size").value_or("0"));
            const auto uncompressed = std::stoll(field(chunk, "total_uncompressed_size").value_or("0"));
            if (c.compression == Compression::Uncompressed)
                EXPECT_EQ(compressed, uncompressed);
            else
                EXPECT_LT(compressed, uncompressed);
        }
    }
}

TEST(ParquetLayout, BackgroundCompressionWritesTheSameBytes) {
    // Only bytes are compared, so this test has no reader skip. 30000 rows give 3 row groups of 10
    // pages each, for each codec.
    const Table t = mixedTable(30000);
    for (Compression compression : {Compression::Snappy, Compression::Gzip, Compression::Zstd}) {
        WriterOptions options;
        options.compression = compression;
        options.rowGroupRows = 10000;
        options.pageRows = 1000;
        const std::string inline_ = parquettest::writeRows(t.columns, t.rows, options);
        options.backgroundCompression = true;
        // Compressing in the background must not change a single byte or their order.
        EXPECT_TRUE(parquettest::writeRows(t.columns, t.rows, options) == inline_) << static_cast<int>(compression);
    }
}

// The footer: who wrote the file, the caller's key-value pairs, the
// column names exactly as given; the file framed by "PAR1" and the
// footer's length.
TEST(ParquetLayout, FooterKeepsTheNamesAndWhatTheCallerAdds) {
    SKIP_WITHOUT_READERS();
    // Names with non-ASCII letters, a space, a dot and quotes must reach the reader exactly as
    // given.
    const std::vector<std::string> names = {"Ünïcode name", "with space", "a.b", "日本", "\"quoted\""};
    std::vector<ColumnSpec> columns;
    for (const std::string& name : names) columns.push_back(column(name, PhysicalType::Int32));
    WriterOptions options;
    options.createdBy = "stavrix version 0.1.0";
    options.keyValues = {{"stavrix.source", "shop.orders"}, {"ключ", "värde"}};
    // One row, with one value per column.
    const std::string bytes = parquettest::writeRows(columns, {{1, 2, 3, 4, 5}}, options);
    const auto reading = parquettest::readBack(bytes);
    EXPECT_READ(reading);

    QStringList described;
    for (const QJsonValue& type : reading.duckdb.value(QLatin1String("types")).toArray())
        described << type[0].toString();
    EXPECT_EQ(described.join(QLatin1Char('|')).toStdString(), "Ünïcode name|with space|a.b|日本|\"quoted\"");
    const QJsonObject file = reading.duckdb.value(QLatin1String("file")).toObject();
    EXPECT_EQ(field(file, "created_by"), "stavrix version 0.1.0");
    EXPECT_EQ(field(file, "format_version"), "1");
    EXPECT_EQ(QJsonDocument(reading.duckdb.value(QLatin1String("keyValues")).toArray()).toJson(QJsonDocument::Compact).toStdString(),
              R"([["stavrix.source","shop.orders"],["ключ","värde"]])");

    // The two four-byte "PAR1" marks and the four-byte footer length make 12 bytes, so the file
    // must be longer before it is read from the end.
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(0, 4), "PAR1");
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "PAR1");
    std::uint32_t footer = 0;
    // The footer length sits just before the trailing "PAR1"; memcpy reads it in host byte order,
    // which matches the file on a little-endian host.
    std::memcpy(&footer, bytes.data() + bytes.size() - 8, 4);
    EXPECT_EQ(field(file, "footer_size"), std::to_string(footer));
}

TEST(ParquetLayout, TableWithoutRowsKeepsItsColumns) {
    SKIP_WITHOUT_READERS();
    // Two columns and no rows at all.
    const auto reading = parquettest::readBack(parquettest::writeRows(
        {column("id", PhysicalType::Int64, {}, false), column("name", PhysicalType::ByteArray, LogicalType::string())},
        {}));
    EXPECT_READ(reading);
    EXPECT_TRUE(reading.duckdbRows().empty());
    EXPECT_TRUE(reading.hyparquetRows().empty());
    // The schema survives without data: INT64 shows as BIGINT and the string column as VARCHAR.
    EXPECT_EQ(QJsonDocument(reading.duckdb.value(QLatin1String("types")).toArray()).toJson(QJsonDocument::Compact).toStdString(),
              R"([["id","BIGINT"],["name","VARCHAR"]])");
    // Without rows the file has no row groups, not one empty group.
    EXPECT_EQ(field(reading.duckdb.value(QLatin1String("file")).toObject(), "num_row_groups"), "0");
}

}  // namespace
