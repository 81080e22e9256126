// Parquet files against the real server, read back by DuckDB and hyparquet:
// every type with the values the server holds, the types the readers see,
// the file's row groups, statistics and codecs, every source, and the
// export's promises (the old file kept on a failure, a cancel or a signal).

#include "export/ExportFixture.h"
#include "export/formats/FileTypes.h"
#include "export/ServerTools.h"
#include "parquet/ReadBack.h"

#include <QProcess>

#include <array>
#include <charconv>
#include <cmath>
#include <csignal>

using parquettest::Text;
using testsupport::Ran;
using testsupport::readAll;
using testsupport::ScratchDatabase;

namespace {

// The tool against the scratch database, without stored settings.
struct Tool {
    // Held by reference, so the scratch database must outlive the Tool. Its login gives the
    // options, and its password goes into the password file.
    ScratchDatabase& db;
    // One folder for everything the tool touches: the password file, the outputs, the working
    // directory of `run` and the config home of `start`.
    QTemporaryDir dir;
    // Initialised from `dir`, so `dir` must stay declared before it.
    QString pw = dir.filePath(QStringLiteral("pw"));
    // Used only by `start`, for runs the test must signal or wait on while they still go.
    QProcess process;

    // The password reaches the tool through this file and `--password-file`, not as an argument.
    explicit Tool(ScratchDatabase& database) : db(database) { testsupport::writeFile(pw, db.login().password.toUtf8()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Rebuilt from `db.login()` on each call. `--quiet` is always added, which is why a good run's
    // standard error is expected empty.
    QStringList login() const {
        const db::ConnectionParams s = db.login();
        return {"--server", s.server, "--port", s.port, "--user", s.user, "--password-file", pw, "--database",
                db.name(), "--quiet"};
    }
    // The login options come first and the test's own options after them. The run takes place in
    // the temporary folder, so relative output names land there.
    Ran run(const QStringList& options) const {
        return testsupport::run(QStringLiteral(STAVRIX_EXPORT_BIN), login() + options, {}, dir.path());
    }
    // Unlike `run`, this returns as soon as the process has started. The caller reads `process`
    // later to signal it or wait for it.
    void start(const QStringList& options) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The config home points at the empty temporary folder, so no settings saved elsewhere
        // reach the tool.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
        // Row groups of 500 rows make bytes reach the temporary file early, which the signal test
        // waits for before it sends a signal.
        env.insert(QStringLiteral("STAVRIX_PARQUET_ROW_GROUP_ROWS"), QStringLiteral("500"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(STAVRIX_EXPORT_BIN), login() + options);
        ASSERT_TRUE(process.waitForStarted());
    }
    // Files in the folder other than the password file.
    QStringList files() const {
        // Hidden files are listed too, so a temporary file left behind, even a dot file, breaks
        // the equality checks on `files()`.
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("pw"));
        return names;
    }
    // Reads the whole output into memory and hands its bytes to `readBack`, which returns what
    // each reader made of it.
    parquettest::Reading read(const QString& name) const { return parquettest::readBack(readAll(path(name)).toStdString()); }
};

// How a reader's value compares with the server's: as text, or as the
// number the text is (FLOAT values as the float the server's digits give;
// hyparquet reads DECIMAL values into doubles, to within rounding).
enum class Compare { Text, Float, Double, Near };

// Two nullopts count as equal, and a nullopt never equals a value. Otherwise, in any numeric mode,
// both texts are parsed as doubles. For `Float`, the server's digits are parsed as a float first
// and then widened, so "3.40282e38" becomes the same float a FLOAT column stores. `Near` allows a
// relative gap of 1e-15: for 9999999.99 that is about 1e-8, and for a 38-digit decimal near 1e28
// it is about 1e13.
bool same(const Text& got, const Text& want, Compare how) {
    if (!got || !want || how == Compare::Text) return got == want;
    double g = 0, w = 0;
    std::from_chars(got->data(), got->data() + got->size(), g);
    if (how == Compare::Float) {
        float f = 0;
        std::from_chars(want->data(), want->data() + want->size(), f);
        w = f;
    } else {
        std::from_chars(want->data(), want->data() + want->size(), w);
    }
    return how == Compare::Near ? std::fabs(g - w) <= 1e-15 * std::fabs(w) : g == w;
}

// One column of the table of every type: its definition, four values, the
// type DuckDB shows, and how the server writes what each reader must read
// (SQL over the column, `%1`); hyparquet gives integers of its own for
// dates, times and timestamps.
struct TypeCase {
    // The column's name. It is also what replaces `%1` in the SQL templates below.
    const char* name;
    const char* definition;
    // SQL expressions, not plain values, for the rows with ids 1 to 4 in that order. "NULL"
    // inserts a null.
    std::array<const char*, 4> values;
    const char* duckdbType;
    // Templates that must yield the text a reader shows. The default `%1` takes the column as the
    // server gives it.
    const char* duckdbText = "%1";
    const char* hyparquetText = "%1";
    // Picks the comparison in `same` for each reader separately.
    Compare duckdb = Compare::Text;
    Compare hyparquet = Compare::Text;
};

// Microseconds since the epoch, worked out in UTC because `serverTexts` sets the time zone first.
// For '1969-12-31 23:59:59.5' it gives -500000.
const char* const kMicros = "TIMESTAMPDIFF(MICROSECOND, '1970-01-01', %1)";
// Drops trailing zeros and then a bare dot. For DATETIME(6), '1000-01-01 00:00:00.000000' becomes
// '1000-01-01 00:00:00' and '1969-12-31 23:59:59.500000' becomes '1969-12-31 23:59:59.5'.
const char* const kNoTrailingZeros = "TRIM(TRAILING '.' FROM TRIM(TRAILING '0' FROM %1))";
// An 'x' in front of the lowercase hex, so X'00FF0D0A' reads 'x00ff0d0a' and an empty value reads
// just 'x'.
const char* const kHex = "CONCAT('x', LOWER(HEX(%1)))";

// Built once and returned by reference. Its order is the table's column order, the order of
// `serverTexts` and the order of every reader's row after the id, so any index i here is column i
// + 1 there.
const std::vector<TypeCase>& everyType() {
    using C = Compare;
    // Some expectations rest on the server's own text. ZEROFILL, YEAR and BIT columns go through
    // `%1 + 0` to get a plain number. BIT(1) goes through ELT: 0 picks 'false' and 1 picks 'true'.
    // TIME becomes signed microseconds: '-838:59:59.999999' is -3020399999999. DECIMAL(65,30) is
    // expected as VARCHAR in DuckDB, and GEOMETRY as the hex of its WKB.
    static const std::vector<TypeCase> cases{
        {"ti", "TINYINT", {"-128", "127", "0", "NULL"}, "TINYINT"},
        {"tu", "TINYINT UNSIGNED NOT NULL", {"0", "255", "1", "7"}, "UTINYINT"},
        {"si", "SMALLINT", {"-32768", "32767", "0", "NULL"}, "SMALLINT"},
        {"su", "SMALLINT UNSIGNED", {"0", "65535", "1", "NULL"}, "USMALLINT"},
        {"mi", "MEDIUMINT", {"-8388608", "8388607", "0", "NULL"}, "INTEGER"},
        {"mu", "MEDIUMINT UNSIGNED", {"0", "16777215", "1", "NULL"}, "UINTEGER"},
        {"i", "INT NOT NULL", {"-2147483648", "2147483647", "0", "1"}, "INTEGER"},
        {"iu", "INT UNSIGNED", {"0", "4294967295", "1", "NULL"}, "UINTEGER"},
        {"bi", "BIGINT", {"-9223372036854775808", "9223372036854775807", "0", "NULL"}, "BIGINT"},
        {"bu", "BIGINT UNSIGNED", {"0", "18446744073709551615", "9223372036854775808", "NULL"}, "UBIGINT"},
        {"zf", "INT(6) ZEROFILL", {"42", "0", "4294967295", "NULL"}, "UINTEGER", "%1 + 0", "%1 + 0"},
        {"d9", "DECIMAL(9,2)", {"-9999999.99", "9999999.99", "0", "NULL"}, "DECIMAL(9,2)", "%1", "%1", C::Text, C::Near},
        {"d18", "DECIMAL(18,4) UNSIGNED", {"0", "99999999999999.9999", "1.5", "NULL"}, "DECIMAL(18,4)", "%1", "%1",
         C::Text, C::Near},
        {"d38", "DECIMAL(38,10)",
         {"-9999999999999999999999999999.9999999999", "9999999999999999999999999999.9999999999", "0.0000000001",
          "NULL"},
         "DECIMAL(38,10)", "%1", "%1", C::Text, C::Near},
        {"d65", "DECIMAL(65,30)",
         {"-99999999999999999999999999999999999.999999999999999999999999999999", "0.000000000000000000000000000001",
          "0", "NULL"},
         "VARCHAR"},
        {"fl", "FLOAT", {"3.40282e38", "-1.17549e-38", "1.23456789e20", "NULL"}, "FLOAT", "%1", "%1", C::Float,
         C::Float},
        {"db", "DOUBLE", {"1.7976931348623157e308", "-4.9e-324", "0.1", "-0"}, "DOUBLE", "%1", "%1", C::Double,
         C::Double},
        {"d", "DATE", {"'1000-01-01'", "'9999-12-31'", "'2024-02-29'", "NULL"}, "DATE", "%1",
         "DATEDIFF(%1, '1970-01-01')"},
        {"dt", "DATETIME(6)",
         {"'1000-01-01 00:00:00'", "'9999-12-31 23:59:59.999999'", "'1969-12-31 23:59:59.5'", "NULL"}, "TIMESTAMP",
         kNoTrailingZeros, kMicros},
        {"dt0", "DATETIME NOT NULL", {"'2024-01-02 03:04:05'", "'1970-01-01 00:00:00'", "'2000-02-29 12:00:00'",
                                      "'1999-12-31 23:59:59'"},
         "TIMESTAMP", "%1", kMicros},
        {"ts", "TIMESTAMP(6) NULL",
         {"'1970-01-01 00:00:01'", "'2038-01-19 03:14:07.999999'", "'2000-06-15 12:00:00.25'", "NULL"},
         "TIMESTAMP WITH TIME ZONE", "CONCAT(TRIM(TRAILING '.' FROM TRIM(TRAILING '0' FROM %1)), '+00')", kMicros},
        {"tm", "TIME(6)", {"'-838:59:59.999999'", "'838:59:59.999999'", "'00:00:00.000001'", "NULL"}, "BIGINT",
         "CAST(TIME_TO_SEC(%1) * 1000000 AS SIGNED)", "CAST(TIME_TO_SEC(%1) * 1000000 AS SIGNED)"},
        {"yr", "YEAR", {"1901", "2155", "0", "NULL"}, "USMALLINT", "%1 + 0", "%1 + 0"},
        {"b1", "BIT(1)", {"b'0'", "b'1'", "b'1'", "NULL"}, "BOOLEAN", "ELT(%1 + 1, 'false', 'true')",
         "ELT(%1 + 1, 'false', 'true')"},
        {"b10", "BIT(10)", {"0", "1023", "5", "NULL"}, "USMALLINT", "%1 + 0", "%1 + 0"},
        {"b64", "BIT(64)", {"0", "18446744073709551615", "9223372036854775808", "NULL"}, "UBIGINT", "%1 + 0",
         "%1 + 0"},
        {"c", "CHAR(10) NOT NULL", {"''", "'NULL'", "' a'", "'Zoë'"}, "VARCHAR"},
        {"tx", "TEXT", {"CONCAT('line', CHAR(10 USING utf8mb4), 'break', CHAR(9 USING utf8mb4), CHAR(0 USING utf8mb4), ' ☃ 𝄞')", "''", "'\"q\"'", "NULL"},
         "VARCHAR"},
        {"l1", "VARCHAR(20) CHARACTER SET latin1", {"'Zoë'", "'ÿ'", "''", "NULL"}, "VARCHAR"},
        {"en", "ENUM('a','b,c','')", {"'a'", "'b,c'", "''", "NULL"}, "VARCHAR"},
        {"st", "SET('x','y','z')", {"'x,z'", "''", "'x,y,z'", "NULL"}, "VARCHAR"},
        {"js", "JSON", {"'{\"a\": [1, \"x,y\"]}'", "'null'", "'[]'", "NULL"}, "JSON"},
        {"vb", "VARBINARY(20)", {"X'00FF0D0A'", "X''", "X'2C'", "NULL"}, "BLOB", kHex, kHex},
        {"bl", "BLOB", {"REPEAT(X'00FF', 5000)", "X'00'", "X'FFFE'", "NULL"}, "BLOB", kHex, kHex},
        {"g", "GEOMETRY",
         {"ST_GeomFromText('POINT(1 2)')", "ST_GeomFromText('LINESTRING(0 0,1 1,2 -3.5)')",
          "ST_GeomFromText('POLYGON((0 0,1 0,1 1,0 0))')", "NULL"},
         "BLOB", "CONCAT('x', LOWER(HEX(ST_AsBinary(%1))))", "CONCAT('x', LOWER(HEX(ST_AsBinary(%1))))"},
    };
    // The same static vector on every call, so pointers into it stay valid for the whole run.
    return cases;
}

// The server's text of each case's SQL for each row, in row order: a
// value or nullopt, fetched as hex so that nothing gets lost on the way.
std::vector<std::vector<Text>> serverTexts(ScratchDatabase& db, const char* TypeCase::*text) {
    // The first field is the id, so each row returned has the cases' count plus one fields.
    QStringList expressions{QStringLiteral("HEX(CAST(id AS CHAR))")};
    // Each case's template gets its column name and is wrapped in parentheses before the cast. HEX
    // keeps tabs, newlines and NUL bytes inside values from splitting the tab-separated output.
    // '-' cannot come out of HEX, so it marks NULL apart from the empty string, whose hex is
    // empty.
    for (const TypeCase& c : everyType())
        expressions << QStringLiteral("COALESCE(HEX(CAST((%1) AS CHAR)), '-')")
                           .arg(QString::fromUtf8(c.*text).arg(QLatin1String(c.name)));
    // UTC for this session, so TIMESTAMP values and `kMicros` match what the file holds. This is
    // also why the `ts` case expects a '+00' suffix.
    const Ran r = testsupport::client(db, QStringLiteral("SET time_zone = '+00:00';\nSELECT ") +
                                              expressions.join(QStringLiteral(", ")) +
                                              QStringLiteral(" FROM every ORDER BY id"));
    // EXPECT rather than ASSERT: on a failed query the function goes on and returns no rows, and
    // the caller's size check then fails.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    std::vector<std::vector<Text>> rows;
    for (const QByteArray& line : r.out.split('\n')) {
        // Skips the empty piece after the output's final newline.
        if (line.isEmpty()) continue;
        std::vector<Text> row;
        for (const QByteArray& hex : line.split('\t'))
            row.push_back(hex == "-" ? Text{} : Text{QByteArray::fromHex(hex).toStdString()});
        rows.push_back(std::move(row));
    }
    return rows;
}

// Builds the table `every` with the primary key `id` and one column per case, in `everyType`
// order.
void makeEveryTypeTable(ScratchDatabase& db) {
    QStringList columns{QStringLiteral("id INT PRIMARY KEY")};
    for (const TypeCase& c : everyType())
        columns << QLatin1String(c.name) + QLatin1Char(' ') + QString::fromUtf8(c.definition);
    // Definitions are pasted in as written, with their NOT NULL and character sets.
    db.exec(QStringLiteral("CREATE TABLE every (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')'));
    // Four inserts, with ids 1 to 4. `serverTexts` and the readers order by this id, so row r
    // holds `values[r]` of each case.
    for (std::size_t row = 0; row < 4; ++row) {
        // `row + 1` gives the ids 1 to 4.
        QStringList values{QString::number(row + 1)};
        for (const TypeCase& c : everyType()) values << QString::fromUtf8(c.values[row]);
        db.exec(QStringLiteral("INSERT INTO every VALUES (") + values.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
}

// Compares a reader's rows with what the server says it must read.
void expectRows(const char* reader, const std::vector<std::vector<Text>>& got,
                const std::vector<std::vector<Text>>& want, Compare TypeCase::*how) {
    // Checked first, so the loops below never index past either side.
    ASSERT_EQ(got.size(), want.size()) << reader;
    for (std::size_t r = 0; r < want.size(); ++r) {
        // One field per case plus the id in front. ASSERT stops this reader's checks before a
        // short row is indexed.
        ASSERT_EQ(got[r].size(), everyType().size() + 1) << reader;
        // The id is compared as plain text, whatever the case's mode.
        EXPECT_EQ(got[r][0], want[r][0]) << reader << " id";
        for (std::size_t i = 0; i < everyType().size(); ++i) {
            const TypeCase& c = everyType()[i];
            // Column i of the table is field i + 1, after the id. The member pointer picks the
            // DuckDB or hyparquet mode of each case.
            EXPECT_TRUE(same(got[r][i + 1], want[r][i + 1], c.*how))
                << reader << ", column " << c.name << ", row " << r + 1 << ": read "
                << got[r][i + 1].value_or("NULL") << ", the server has " << want[r][i + 1].value_or("NULL");
        }
    }
}

}  // namespace

TEST(ParquetExport, EveryTypeReadsBackAsTheServerHoldsItInBothReaders) {
    REQUIRE_SERVER();
    SKIP_WITHOUT_READERS();
    ScratchDatabase db;
    makeEveryTypeTable(db);
    Tool tool(db);
    // The table's own name is the only source, written to a file in the temporary folder.
    const Ran r = tool.run({"--table", "every", "--output", tool.path(QStringLiteral("every.parquet"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // With `--quiet`, a good run writes nothing at all to standard error.
    EXPECT_EQ(r.err, QByteArray());
    const parquettest::Reading file = tool.read(QStringLiteral("every.parquet"));
    EXPECT_READ(file);
    // One [name, type] pair per column, the id first. That is why case i is entry i + 1.
    const QJsonArray types = file.duckdb.value(QLatin1String("types")).toArray();
    ASSERT_EQ(types.size(), static_cast<qsizetype>(everyType().size() + 1));
    for (std::size_t i = 0; i < everyType().size(); ++i) {
        const TypeCase& c = everyType()[i];
        const QJsonArray described = types.at(static_cast<qsizetype>(i + 1)).toArray();
        EXPECT_EQ(described.at(0).toString(), QLatin1String(c.name));
        EXPECT_EQ(described.at(1).toString(), QLatin1String(c.duckdbType)) << c.name;
        // NOT NULL columns are required; the others hold their NULLs as nulls.
        const bool notNull = std::string_view(c.definition).find("NOT NULL") != std::string_view::npos;
        EXPECT_EQ(parquettest::field(file.schema(c.name), "repetition_type"),
                  std::string(notNull ? "REQUIRED" : "OPTIONAL"))
            << c.name;
    }
    // Each reader is held to its own templates and comparisons, fetched from the server again.
    expectRows("DuckDB", file.duckdbRows(), serverTexts(db, &TypeCase::duckdbText), &TypeCase::duckdb);
    // hyparquet shows dates as days and timestamps as microseconds since the epoch, hence the
    // `hyparquetText` templates.
    expectRows("hyparquet", file.hyparquetRows(), serverTexts(db, &TypeCase::hyparquetText), &TypeCase::hyparquet);
    // polars holds dates and times as hyparquet's numbers, decimals exactly.
    expectRows("polars", file.polarsRows(), serverTexts(db, &TypeCase::hyparquetText), &TypeCase::hyparquet);
}

namespace {

// A table whose second row the file's type for a column cannot hold.
struct Unwritable {
    // The label for SCOPED_TRACE.
    const char* what;
    const char* definition;
    // An SQL expression inserted as the value of row 2.
    const char* value;
    // The expected error after the "stavrix-export: " prefix. A message without a trailing newline
    // still gets the shared `asText` advice appended.
    const char* message;
};

}  // namespace

TEST(ParquetExport, UnwritableValueFailsInOneLineNamingColumnAndRowAndKeepsTheOldFile) {
    REQUIRE_SERVER();
    // The closing advice for the date and timestamp cases. The SRID case carries its own ending
    // instead.
    const char* const asText = "Nothing was written: export the column as text through --query (CAST(`v` AS CHAR) AS "
                               "`v`), or leave such rows out with --where.\n";
    const std::vector<Unwritable> cases{
        {"a zero date", "DATE", "'0000-00-00'",
         "The value \"0000-00-00\" of column \"v\" in row 2 is no day of the calendar, which a Parquet DATE holds (a "
         "zero date, month or day). "},
        {"a zero day", "DATE", "'2024-05-00'",
         "The value \"2024-05-00\" of column \"v\" in row 2 is no day of the calendar, which a Parquet DATE holds (a "
         "zero date, month or day). "},
        {"a day the month lacks", "DATETIME(3)", "'2024-02-31 10:00:00'",
         "The value \"2024-02-31 10:00:00.000\" of column \"v\" in row 2 is no instant of the calendar, which a "
         "Parquet TIMESTAMP holds (a zero date, month or day). "},
        {"a zero timestamp", "TIMESTAMP NULL", "'0000-00-00 00:00:00'",
         "The value \"0000-00-00 00:00:00\" of column \"v\" in row 2 is no instant of the calendar, which a Parquet "
         "TIMESTAMP holds (a zero date, month or day). "},
        {"a geometry with an SRID", "GEOMETRY", "ST_GeomFromText('POINT(1 2)', 4326)",
         "The value of column \"v\" in row 2 has the SRID 4326, which its WKB in a Parquet file does not hold. "
         "Nothing was written: export ST_AsBinary(`v`) and ST_SRID(`v`) through --query.\n"},
    };
    for (const Unwritable& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh database and Tool for each case, so one case's table and files cannot reach the
        // next.
        ScratchDatabase db;
        // Lets the server store the zero dates and the 31st of February inserted below, which it
        // would otherwise refuse.
        db.exec(QStringLiteral("SET SESSION sql_mode = 'ALLOW_INVALID_DATES'"));
        db.exec(QStringLiteral("CREATE TABLE t (id INT PRIMARY KEY, v %1)").arg(QLatin1String(c.definition)));
        // Nulls around the bad value place it in row 2, the row each message names.
        db.exec(QStringLiteral("INSERT INTO t VALUES (1, NULL), (2, %1), (3, NULL)").arg(QString::fromUtf8(c.value)));
        Tool tool(db);
        const QString out = tool.path(QStringLiteral("t.parquet"));
        // The "old" contents must still be there after the failure.
        testsupport::writeFile(out, "old");
        const Ran r = tool.run({"--table", "t", "--output", out});
        EXPECT_EQ(r.exitCode, 1);
        const QByteArray message = QByteArray(c.message);
        // The whole standard error is compared, so the message must be exactly one line with the
        // tool's prefix.
        EXPECT_EQ(r.err, "stavrix-export: " + message + (message.endsWith('\n') ? "" : asText));
        EXPECT_EQ(readAll(out), QByteArray("old"));
        // Nothing else is left in the folder, not even a temporary file.
        EXPECT_EQ(tool.files(), QStringList{"t.parquet"});
    }
}

namespace {

// 3,500 rows in row groups of 1,000.
void numbersTable(ScratchDatabase& db) {
    // `id` is NOT NULL, so its statistics count no nulls.
    db.exec(QStringLiteral("CREATE TABLE n (id INT NOT NULL PRIMARY KEY, note VARCHAR(40), v DOUBLE)"));
    // `seq_1_to_3500` gives 3,500 rows. `note` is NULL when seq is a multiple of 7, which makes
    // 500 nulls in all and 142 among the first 1,000 rows. Otherwise it is 'note ' and the last
    // digit. `v` is seq / 4, stored as a DOUBLE.
    db.exec(QStringLiteral("INSERT INTO n SELECT seq, IF(seq % 7 = 0, NULL, CONCAT('note ', seq % 10)), seq / 4 "
                           "FROM seq_1_to_3500"));
}

}  // namespace

TEST(ParquetExport, RowGroupsCarryStatisticsAndTheChosenCodec) {
    REQUIRE_SERVER();
    SKIP_WITHOUT_READERS();
    ScratchDatabase db;
    numbersTable(db);
    Tool tool(db);
    // Without an option the codec is ZSTD. A level after the colon leaves the codec name in the
    // footer unchanged.
    const std::vector<std::pair<QStringList, const char*>> codecs{
        {{}, "ZSTD"}, {{"--output-compression", "zstd:19"}, "ZSTD"}, {{"--output-compression", "snappy"}, "SNAPPY"},
        {{"--output-compression", "gzip:9"}, "GZIP"}, {{"--output-compression", "none"}, "UNCOMPRESSED"}};
    // Rows per group for the runs below. 3,500 rows make groups of 1,000, 1,000, 1,000 and 500.
    qputenv("STAVRIX_PARQUET_ROW_GROUP_ROWS", "1000");
    for (const auto& [options, codec] : codecs) {
        SCOPED_TRACE(codec);
        // Each run writes to the same n.parquet, replacing the previous codec's file.
        const Ran r = tool.run(QStringList{"--table", "n", "--output", tool.path(QStringLiteral("n.parquet"))} + options);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const parquettest::Reading file = tool.read(QStringLiteral("n.parquet"));
        EXPECT_READ(file);
        EXPECT_EQ(file.duckdbRows().size(), 3500u);
        for (const char* column : {"id", "note", "v"})
            for (const QJsonObject& chunk : file.chunks(column))
                EXPECT_EQ(parquettest::field(chunk, "compression"), std::string(codec)) << column;
        const std::vector<QJsonObject> ids = file.chunks("id");
        // Four groups, per the 1,000 rows set above.
        ASSERT_EQ(ids.size(), 4u);
        // Ids run in order, so each group's minimum and maximum are its first and last id.
        const std::vector<std::pair<int, int>> bounds{{1, 1000}, {1001, 2000}, {2001, 3000}, {3001, 3500}};
        for (std::size_t g = 0; g < ids.size(); ++g) {
            EXPECT_EQ(parquettest::field(ids[g], "stats_min_value"), std::to_string(bounds[g].first));
            EXPECT_EQ(parquettest::field(ids[g], "stats_max_value"), std::to_string(bounds[g].second));
            EXPECT_EQ(parquettest::field(ids[g], "stats_null_count"), std::string("0"));
        }
        const std::vector<QJsonObject> notes = file.chunks("note");
        // Text statistics compare bytes, so 'note 0' is the smallest note and 'note 9' the
        // largest.
        EXPECT_EQ(parquettest::field(notes.front(), "stats_min_value"), std::string("note 0"));
        EXPECT_EQ(parquettest::field(notes.front(), "stats_max_value"), std::string("note 9"));
        EXPECT_EQ(parquettest::field(notes.front(), "stats_null_count"), std::string("142"));  // 7, 14, ... 994
    }
    // Cleared, so tests after this one get the tool's default row groups again.
    qunsetenv("STAVRIX_PARQUET_ROW_GROUP_ROWS");
}

// By default each chunk takes the encoding that makes it smallest; with
// --parquet-encoding plain the footer lists only what files held before
// the other encodings came: the dictionary, PLAIN and the levels' RLE.
TEST(ParquetExport, EncodingsAreTheSmallestOrOnlyPlainAndDictionaries) {
    REQUIRE_SERVER();
    SKIP_WITHOUT_READERS();
    ScratchDatabase db;
    numbersTable(db);
    Tool tool(db);
    // One list of encodings per column, in the order id, note, v. The default and "auto" must give
    // the same lists. The note column keeps its dictionary even with "plain".
    const std::vector<std::pair<QStringList, std::array<const char*, 3>>> runs{
        {{}, {"RLE, DELTA_BINARY_PACKED", "PLAIN, RLE, RLE_DICTIONARY", "RLE, BYTE_STREAM_SPLIT"}},
        {{"--parquet-encoding", "auto"}, {"RLE, DELTA_BINARY_PACKED", "PLAIN, RLE, RLE_DICTIONARY", "RLE, BYTE_STREAM_SPLIT"}},
        {{"--parquet-encoding", "plain"}, {"PLAIN, RLE", "PLAIN, RLE, RLE_DICTIONARY", "PLAIN, RLE"}},
    };
    // The first run's DuckDB rows. Every run and every reader must match them.
    std::vector<std::vector<Text>> first;
    for (const auto& [options, encodings] : runs) {
        SCOPED_TRACE(options.join(' ').toStdString());
        const Ran r = tool.run(QStringList{"--table", "n", "--output", tool.path(QStringLiteral("n.parquet"))} + options);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const parquettest::Reading file = tool.read(QStringLiteral("n.parquet"));
        EXPECT_READ(file);
        // Matches the order of each run's encodings array.
        const char* const columns[] = {"id", "note", "v"};
        for (std::size_t i = 0; i < 3; ++i)
            for (const QJsonObject& chunk : file.chunks(columns[i]))
                EXPECT_EQ(parquettest::field(chunk, "encodings"), std::string(encodings[i])) << columns[i];
        // Set on the first pass only. Later runs are compared to it, whatever their encodings.
        if (first.empty()) first = file.duckdbRows();
        EXPECT_EQ(file.duckdbRows(), first);
        EXPECT_EQ(file.hyparquetRows(), first);
        EXPECT_EQ(file.polarsRows(), first);
    }
    EXPECT_EQ(first.size(), 3500u);
}

TEST(ParquetExport, QueriesSeveralTablesAndStandardOutputWriteTheirRows) {
    REQUIRE_SERVER();
    SKIP_WITHOUT_READERS();
    ScratchDatabase db;
    numbersTable(db);
    db.exec(QStringLiteral("CREATE TABLE people (id INT PRIMARY KEY, name VARCHAR(20) NOT NULL)"));
    db.exec(QStringLiteral("INSERT INTO people VALUES (1, 'Ann'), (2, 'Bo')"));
    Tool tool(db);
    // A query: the names as the server reports them, NOT NULL as it says.
    Ran r = tool.run({"--query", "SELECT p.name AS `we\"ird name`, n.id * 2 AS twice, n.note FROM people p JOIN n "
                                 "ON n.id = p.id ORDER BY p.id",
                      "--output", tool.path(QStringLiteral("q.parquet"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    parquettest::Reading file = tool.read(QStringLiteral("q.parquet"));
    EXPECT_READ(file);
    EXPECT_EQ(file.duckdbRows(), (std::vector<std::vector<Text>>{{"Ann", "2", "note 1"}, {"Bo", "4", "note 2"}}));
    EXPECT_EQ(file.hyparquetRows(), file.duckdbRows());
    // `people.name` is NOT NULL, and the server says so of the query's column, so the field is
    // REQUIRED.
    EXPECT_EQ(parquettest::field(file.schema("we\"ird name"), "repetition_type"), std::string("REQUIRED"));
    // The same name twice fails before the first row.
    r = tool.run({"--query", "SELECT id, name AS id FROM people", "--output", tool.path(QStringLiteral("d.parquet"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith("stavrix-export: More than one column is named \"id\"; the columns of a Parquet "
                                 "file must differ")) << r.err.toStdString();
    // Several tables, each to its own file.
    r = tool.run({"--table", "people", "--table", "n", "--output-dir", tool.path(QStringLiteral("all")), "--name",
                  "{table}.parquet"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    file = parquettest::readBack(readAll(tool.path(QStringLiteral("all/people.parquet"))).toStdString());
    EXPECT_EQ(file.hyparquetRows(), (std::vector<std::vector<Text>>{{"1", "Ann"}, {"2", "Bo"}}));
    file = parquettest::readBack(readAll(tool.path(QStringLiteral("all/n.parquet"))).toStdString());
    EXPECT_EQ(file.duckdbRows().size(), 3500u);
    // A pipe takes the file as it is written.
    r = tool.run({"--table", "people", "--format", "parquet", "--output", "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The whole file is read back from the captured standard output.
    EXPECT_EQ(parquettest::readBack(r.out.toStdString()).duckdbRows(),
              (std::vector<std::vector<Text>>{{"1", "Ann"}, {"2", "Bo"}}));
    // Only the query's file remains at the top level. The failed run left no d.parquet, "all" is a
    // folder and not listed, and the pipe wrote no file.
    EXPECT_EQ(tool.files(), (QStringList{"q.parquet"}));
}

TEST(ParquetExport, CancelOrSignalHalfWayKeepsTheOldFileAndLeavesNoTemporaryFile) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    // Text that compresses little, so the file's buffer fills while rows still come.
    db.exec(QStringLiteral("CREATE VIEW slow AS SELECT seq AS id, CONCAT(SHA2(seq, 512), MD5(seq)) AS pad, "
                           "SLEEP(0.0002) AS s FROM seq_1_to_100000"));
    // The expected status is 128 plus the signal's number: 130 for SIGINT (2) and 143 for SIGTERM
    // (15).
    for (const auto& [signal, status] : std::vector<std::pair<int, int>>{{SIGINT, 130}, {SIGTERM, 143}}) {
        SCOPED_TRACE(signal);
        Tool tool(db);
        const QString out = tool.path(QStringLiteral("slow.parquet"));
        // The existing file must survive the interrupted run.
        testsupport::writeFile(out, "keep");
        tool.start({"--table", "slow", "--output", out});
        // Row groups of 500 rows: bytes reach the file while rows still come.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return testsupport::temporaryBytes(tool.process.processId(), tool.dir.path(),
                                               QStringLiteral("slow.parquet")) > 0;
        })) << "no rows were written";
        ::kill(static_cast<pid_t>(tool.process.processId()), signal);
        // Up to 30 seconds for the tool to stop once signalled.
        ASSERT_TRUE(tool.process.waitForFinished(30000));
        EXPECT_EQ(tool.process.exitCode(), status) << tool.process.readAllStandardError().toStdString();
        EXPECT_EQ(readAll(out), QByteArray("keep"));
        // The temporary file the tool wrote must be gone.
        EXPECT_EQ(tool.files(), QStringList{"slow.parquet"});
    }
    // The wizard's Cancel, on a request its state makes.
    Tool tool(db);
    // The same export through the wizard's state, turned into a request by `state::exportRequest`
    // and run in this process.
    state::WizardState s = testsupport::wizardLogin(db.login());
    s.TableName = QStringLiteral("slow");
    // Only id and pad are exported.
    s.Columns = QStringList{"id", "pad"};
    s.OutputPath = tool.path(QStringLiteral("wizard.parquet"));
    s.OutputType = exporter::fileTypeForWord(QStringLiteral("parquet"));
    testsupport::writeFile(s.OutputPath, "keep");
    exporter::Export e(state::exportRequest(s), testTargets());
    testsupport::RecordingObserver observer;
    // Cancels from inside the progress callback once 2,000 rows are reported, so the cancel comes
    // while rows still arrive.
    observer.onProgress = [&](long long rows) {
        if (rows >= 2000) e.cancel();
    };
    const exporter::Outcome outcome = e.run(observer);
    EXPECT_TRUE(outcome.cancelled);
    // Cancelled and not replaced: the "keep" file stays as it was.
    EXPECT_FALSE(outcome.replaced);
    EXPECT_EQ(readAll(s.OutputPath), QByteArray("keep"));
    EXPECT_EQ(tool.files(), QStringList{"wizard.parquet"});
}

// Over several connections the rows come in chunks read side by side; the
// file is the same as one connection's, and its parts together hold every
// row once, in order, each part a file of its own that both readers read.
TEST(ParquetExport, SeveralConnectionsAndPartsWriteTheRowsOfOneConnection) {
    REQUIRE_SERVER();
    SKIP_WITHOUT_READERS();
    ScratchDatabase db;
    numbersTable(db);
    QTemporaryDir dir;
    // One request per file name and number of jobs. Everything else stays equal, so their files
    // can be compared byte for byte.
    const auto request = [&](const QString& name, int jobs) {
        exporter::ExportRequest r;
        r.connection = db.login();
        r.items.push_back({exporter::TableSource{QStringLiteral("n"), {}, {}}, dir.filePath(name)});
        r.format.type = exporter::fileTypeForWord(QStringLiteral("parquet"));
        r.spread.jobs = jobs;
        // 4 KiB chunks split even this 3,500-row table into many chunks for the jobs to share.
        r.spread.chunkBytes = 4096;  // many chunks even of a small table
        r.estimateRows = false;
        return r;
    };
    // ASSERT works inside the lambda because it returns void. On a failed export it prints the
    // fault's description.
    const auto run = [](const exporter::ExportRequest& r) {
        testsupport::RecordingObserver observer;
        const exporter::Outcome o = exporter::Export(r, testTargets()).run(observer);
        ASSERT_FALSE(o.failed()) << o.fault->description.toStdString();
    };
    run(request(QStringLiteral("one.parquet"), 1));
    run(request(QStringLiteral("three.parquet"), 3));
    // Three connections must give a byte-identical file, not just the same rows.
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("three.parquet"))), readAll(dir.filePath(QStringLiteral("one.parquet"))));
    const auto whole = parquettest::readBack(readAll(dir.filePath(QStringLiteral("one.parquet"))).toStdString());
    ASSERT_EQ(whole.duckdbRows().size(), 3500u);

    for (const bool byBytes : {false, true}) {
        SCOPED_TRACE(byBytes ? "by bytes" : "by rows");
        exporter::ExportRequest r = request(byBytes ? QStringLiteral("b.parquet") : QStringLiteral("r.parquet"), 3);
        // Either 1,000 rows a part or 16 KiB of values a part, never both at once.
        r.spread.splitRows = byBytes ? 0 : 1000;
        // The values' bytes as the server sent them: about 16 a row.
        r.spread.splitBytes = byBytes ? 16 * 1024 : 0;
        run(r);
        const QStringList parts =
            QDir(dir.path()).entryList({byBytes ? QStringLiteral("b*") : QStringLiteral("r*")}, QDir::Files, QDir::Name);
        if (!byBytes) {
            // 3,500 rows at 1,000 a part make four parts, the last of 500 rows.
            EXPECT_EQ(parts.size(), 4);
        }
        EXPECT_GE(parts.size(), 3);
        std::vector<std::vector<Text>> rows;
        for (const QString& part : parts) {
            const auto reading = parquettest::readBack(readAll(dir.filePath(part)).toStdString());
            EXPECT_READ(reading);
            EXPECT_EQ(reading.hyparquetRows(), reading.duckdbRows()) << part.toStdString();
            // Every part but the last is full.
            if (!byBytes && part != parts.back()) {
                EXPECT_EQ(reading.duckdbRows().size(), 1000u) << part.toStdString();
            }
            for (const auto& row : reading.duckdbRows()) rows.push_back(row);
        }
        // Joined together, the parts hold every row once, in the same order as the
        // single-connection file.
        EXPECT_EQ(rows, whole.duckdbRows());
    }
}
