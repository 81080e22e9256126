#pragma once

#include "parquet/Options.h"
#include "parquet/Schema.h"
#include "parquet/Writer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// Files written with the Parquet writer and read back by three independent
// readers, DuckDB, hyparquet and polars, through tests/parquet/readers/read.mjs.
namespace parquettest {

// One appended value: a null, or what one of the writer's appends takes
// (a string goes to appendBytes).
using Cell = std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, double, std::string>;
using Row = std::vector<Cell>;
using Text = std::optional<std::string>;   // a reader's text of a value; nullopt is a null

inline const Cell null{};

void append(parquet::Writer& writer, const Cell& cell);

parquet::ColumnSpec column(std::string name, parquet::PhysicalType type, parquet::LogicalType logical = {},
                           bool optional = true, int length = 0);

// A decimal's unscaled value in `width` bytes, or in the fewest bytes that
// keep its sign when `width` is 0.
std::string decimal(std::string_view text, int scale, std::size_t width = 0);

// The bytes of a file of these rows.
std::string writeRows(const std::vector<parquet::ColumnSpec>& columns, const std::vector<Row>& rows,
                      const parquet::WriterOptions& options = {});

// The bytes of a file whose columns come one by one: each case's `spec`
// and its `values`, as many in each case.
template <typename Case>
std::string writeColumns(const std::vector<Case>& cases, const parquet::WriterOptions& options = {}) {
    std::vector<parquet::ColumnSpec> columns;
    std::vector<Row> rows;
    for (const Case& c : cases) {
        columns.push_back(c.spec);
        rows.resize(c.values.size());
        for (std::size_t r = 0; r < c.values.size(); ++r) rows[r].push_back(c.values[r]);
    }
    return writeRows(columns, rows, options);
}

// What the readers make of a file. A reader that failed has "error".
struct Reading {
    QJsonObject duckdb;
    QJsonObject hyparquet;
    QJsonObject polars;

    std::vector<std::vector<Text>> rows(const QJsonObject& reader) const;
    std::vector<std::vector<Text>> duckdbRows() const { return rows(duckdb); }
    std::vector<std::vector<Text>> hyparquetRows() const { return rows(hyparquet); }
    std::vector<std::vector<Text>> polarsRows() const { return rows(polars); }
    // DuckDB's parquet_metadata() rows of one column, one per row group.
    std::vector<QJsonObject> chunks(const std::string& column) const;
    // DuckDB's parquet_schema() row of one column.
    QJsonObject schema(const std::string& column) const;
    // hyparquet's statistics of one column in one row group.
    QJsonObject hyparquetStatistics(std::size_t rowGroup, const std::string& column) const;
    // hyparquet's schema element of one column.
    QJsonObject hyparquetSchema(const std::string& column) const;
};

// Why the readers cannot run here, or empty when they can.
std::string readersMissing();

// Reads the file's bytes with the three readers; a failure to run them at all
// fails the test.
Reading readBack(const std::string& bytes);

// A field of a JSON object as text, nullopt for a JSON null or a missing field.
Text field(const QJsonObject& object, const char* name);

}  // namespace parquettest

#define SKIP_WITHOUT_READERS()                                                            \
    do {                                                                                  \
        if (const std::string why = ::parquettest::readersMissing(); !why.empty())        \
            GTEST_SKIP() << why;                                                          \
    } while (0)

// Every reader reads the file without an error.
#define EXPECT_READ(reading)                                                              \
    do {                                                                                  \
        EXPECT_FALSE((reading).duckdb.contains("error")) << ::parquettest::field((reading).duckdb, "error").value_or("");          \
        EXPECT_FALSE((reading).hyparquet.contains("error")) << ::parquettest::field((reading).hyparquet, "error").value_or("");    \
        EXPECT_FALSE((reading).polars.contains("error")) << ::parquettest::field((reading).polars, "error").value_or("");          \
    } while (0)
