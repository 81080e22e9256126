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

// Files written with the Parquet writer and read back by two independent
// readers, DuckDB and hyparquet, through tests/parquet/readers/read.mjs.
namespace parquettest {

// One appended value: a null, or what one of the writer's appends takes
// (a string goes to appendBytes).
using Cell = std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, double, std::string>;
using Row = std::vector<Cell>;
using Text = std::optional<std::string>;   // a reader's text of a value; nullopt is a null

void append(parquet::Writer& writer, const Cell& cell);

// The bytes of a file of these rows.
std::string writeRows(const std::vector<parquet::ColumnSpec>& columns, const std::vector<Row>& rows,
                      const parquet::WriterOptions& options = {});

// What the readers make of a file. A reader that failed has "error".
struct Reading {
    QJsonObject duckdb;
    QJsonObject hyparquet;

    std::vector<std::vector<Text>> rows(const QJsonObject& reader) const;
    std::vector<std::vector<Text>> duckdbRows() const { return rows(duckdb); }
    std::vector<std::vector<Text>> hyparquetRows() const { return rows(hyparquet); }
    // DuckDB's parquet_metadata() rows of one column, one per row group.
    std::vector<QJsonObject> chunks(const std::string& column) const;
    // DuckDB's parquet_schema() row of one column.
    QJsonObject schema(const std::string& column) const;
    // hyparquet's schema element of one column.
    QJsonObject hyparquetSchema(const std::string& column) const;
};

// Why the readers cannot run here, or empty when they can.
std::string readersMissing();

// Reads the file's bytes with both readers; a failure to run them at all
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

// Both readers read the file without an error.
#define EXPECT_READ(reading)                                                              \
    do {                                                                                  \
        EXPECT_FALSE((reading).duckdb.contains("error")) << ::parquettest::field((reading).duckdb, "error").value_or("");          \
        EXPECT_FALSE((reading).hyparquet.contains("error")) << ::parquettest::field((reading).hyparquet, "error").value_or("");    \
    } while (0)
