// JSON Lines, SQL, workbooks and compressed files against the real server,
// each read back by a real reader: Python's json module, the mariadb client
// loading the statements, openpyxl reading the workbook, gzip and zstd.

#include "export/ExportFixture.h"
#include "export/ServerTools.h"

#include <QDir>
#include <QStandardPaths>

using testsupport::execScript;
using testsupport::kEveryTypeTable;
using testsupport::Ran;
using testsupport::readAll;
using testsupport::ScratchDatabase;

namespace {

// The system's Python, which has openpyxl; another one on PATH may not.
const QString kPython = QStringLiteral("/usr/bin/python3");

// The tool against the scratch database, without stored settings.
struct Tool {
    // Held by reference: the scratch database must outlive the Tool.
    ScratchDatabase& db;
    // Working folder for the tool's outputs and the password file. QTemporaryDir removes it
    // together with the Tool.
    QTemporaryDir dir;
    // Path of the file holding the login password, which every run() passes with --password-file.
    QString pw;

    explicit Tool(ScratchDatabase& database) : db(database) {
        pw = dir.filePath(QStringLiteral("pw"));
        // The password is written as UTF-8 at construction, because every run() needs the file.
        testsupport::writeFile(pw, db.login().password.toUtf8());
    }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // Every run uses the scratch database's login and name and --quiet, and the test's own options
    // go last.
    Ran run(const QStringList& options) const {
        const db::ConnectionParams s = db.login();
        // The binary's path comes from a build-time macro.
        return testsupport::run(QStringLiteral(STAVRIX_EXPORT_BIN),
                                QStringList{"--server", s.server, "--port", s.port, "--user", s.user,
                                            "--password-file", pw, "--database", db.name(), "--quiet"} +
                                    options,
                                {}, dir.path());
    }
    // Files in the folder other than the password file: a temporary file
    // left behind would show here.
    QStringList files() const {
        // Hidden files are listed too, so a dot-named file left by an export still counts.
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        // The password file written by the constructor is always present, so it is removed from
        // the list.
        names.removeAll(QStringLiteral("pw"));
        return names;
    }
};

// Runs a Python script that prints "ok" when every check in it holds.
void expectPython(const char* script, const QStringList& args) {
    // The script goes in with -c, and the extra arguments reach it as sys.argv[1:].
    const Ran r = testsupport::run(kPython, QStringList{"-c", QString::fromUtf8(script)} + args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The output must be exactly "ok" and a newline. A failing assert exits nonzero and writes its
    // message to standard error, which is printed with the failure.
    EXPECT_EQ(r.out, QByteArray("ok\n")) << r.err.toStdString();
}

// Runs the tool for a file it must write without a word on standard error.
void writeQuietly(const Tool& tool, const QStringList& options) {
    const Ran r = tool.run(options);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Any text on standard error fails the check, even when the exit code is 0.
    EXPECT_EQ(r.err, QByteArray());
}

// Values a JSON reader could lose: integers on either side of 2^53, the largest unsigned BIGINT, a
// DECIMAL with 30 digits, zero dates, a negative TIME, NUL and control characters in text, binary
// and BIT values, JSON text, an empty ENUM, and a column name holding a quote and a backslash. Row
// 3 is NULL in every column except id.
const char* const kJsonTable = R"(
CREATE TABLE j (id INT PRIMARY KEY, big BIGINT, ubig BIGINT UNSIGNED, zf INT(5) ZEROFILL, de DECIMAL(30,10),
 fl FLOAT, db DOUBLE, d DATE, dt DATETIME(6), ts TIMESTAMP(3) NULL, tm TIME(3), yr YEAR, tx TEXT,
 l1 VARCHAR(20) CHARACTER SET latin1, bn VARBINARY(10), bt BIT(10), js JSON, en ENUM('a','b',''), `we"ird\key` INT);
INSERT INTO j VALUES
 (1, 9007199254740992, 18446744073709551615, 42, -12345678901234567890.0123456789, 1.5, 0.1, '2024-02-29',
  '2024-01-02 03:04:05.123456', '2038-01-19 03:14:07.999', '-838:59:59.000', 2155,
  CONCAT('q"b\\s\n\r\t\0', CHAR(1 USING utf8mb4), CHAR(31 USING utf8mb4), ' ☃ 𝄞'), 'Zoë', X'00FF10',
  b'1010101010', '{"a": 1}', 'b', 7),
 (2, -9007199254740993, 9007199254740993, 0, 0.0000000001, -0, 1.7976931348623157e308, '0000-00-00',
  '0000-00-00 00:00:00', NULL, '00:00:00', 0, '', '', X'', b'0', 'null', '', NULL),
 (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)
)";

}  // namespace

TEST(TypedFormats, JsonLinesHoldEveryValueWithItsColumnsType) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    execScript(db, kJsonTable);
    Tool tool(db);
    // The format name is given in capitals here and in lower case in other tests.
    const Ran r = tool.run({"--table", "j", "--format", "JSONL", "--output", tool.path("j.jsonl")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // A clean export writes nothing to standard error.
    EXPECT_EQ(r.err, QByteArray());
    // The reader expects LF-only lines and keys in column order. Integers stay numbers only while
    // a double holds them exactly: 9007199254740992 is 2^53, while 2^53+1, its negative and the
    // unsigned maximum become strings. DECIMAL is a string and binary is base64. BIT is its
    // integer (binary 1010101010 is 682). Datetimes take the ISO "T" except the zero datetime, and
    // the JSON column is its text.
    expectPython(R"(
import json, sys
data = open(sys.argv[1], 'rb').read()
assert data.endswith(b'}\n') and b'\r' not in data, data[-20:]
rows = [json.loads(line) for line in data.split(b'\n')[:-1]]
K = 'we"ird\\key'
expected = [
 {'id': 1, 'big': 9007199254740992, 'ubig': '18446744073709551615', 'zf': 42,
  'de': '-12345678901234567890.0123456789', 'fl': 1.5, 'db': 0.1, 'd': '2024-02-29',
  'dt': '2024-01-02T03:04:05.123456', 'ts': '2038-01-19T03:14:07.999', 'tm': '-838:59:59.000', 'yr': 2155,
  'tx': 'q"b\\s\n\r\t\x00\x01\x1f \u2603 \U0001d11e', 'l1': 'Zo\u00eb', 'bn': 'AP8Q', 'bt': 682, 'js': '{"a": 1}',
  'en': 'b', K: 7},
 {'id': 2, 'big': '-9007199254740993', 'ubig': '9007199254740993', 'zf': 0, 'de': '0.0000000001', 'fl': 0.0,
  'db': 1.7976931348623157e308, 'd': '0000-00-00', 'dt': '0000-00-00 00:00:00.000000', 'ts': None, 'tm': '00:00:00.000',
  'yr': 0, 'tx': '', 'l1': '', 'bn': '', 'bt': 0, 'js': 'null', 'en': '', K: None},
 dict((k, 3 if k == 'id' else None) for k in ['id', 'big', 'ubig', 'zf', 'de', 'fl', 'db', 'd', 'dt', 'ts', 'tm',
      'yr', 'tx', 'l1', 'bn', 'bt', 'js', 'en', K]),
]
assert len(rows) == len(expected), len(rows)
for got, want in zip(rows, expected):
    assert list(got) == list(want), (list(got), list(want))
    for k in want:
        assert type(got[k]) is type(want[k]) and got[k] == want[k], (k, got[k], want[k])
print('ok')
)",
                 {tool.path("j.jsonl")});
}

namespace {

// Zero-filled columns: the server pads their text with leading zeros.
const char* const kZeroFillTable = R"(
CREATE TABLE zf (id INT PRIMARY KEY, f FLOAT(10,2) ZEROFILL, f2 FLOAT ZEROFILL, d DOUBLE ZEROFILL,
 d2 DOUBLE(12,3) ZEROFILL, i INT(5) ZEROFILL, bi BIGINT ZEROFILL, de DECIMAL(10,2) ZEROFILL);
INSERT INTO zf VALUES
 (1, 1.5, 1.5, 1.5, 1.5, 42, 7, 1.5),
 (2, 0, 0, 0, 0, 0, 0, 0),
 (3, 99999.5, 3e38, 1e300, 123456789.125, 99999, 18446744073709551615, 12345678.99),
 (4, NULL, 1e-10, 1e-300, 0.001, 1, 9007199254740993, 0.01),
 (5, 0.25, 1.23456789e20, 1.5e-5, NULL, NULL, NULL, NULL)
)";

// The numbers a reader must get back from the file, row by row; integers
// past what a double holds are text of their digits in both files.
const char* const kReadZeroFill = R"(
import decimal, json, sys
D = decimal.Decimal
want = [
 [1, 1.5, 1.5, 1.5, 1.5, 42, 7, D('1.5')],
 [2, 0, 0, 0, 0, 0, 0, D(0)],
 [3, 99999.5, 3e38, 1e300, 123456789.125, 99999, 18446744073709551615, D('12345678.99')],
 [4, None, 1e-10, 1e-300, 0.001, 1, 9007199254740993, D('0.01')],
 [5, 0.25, 1.23457e20, 1.5e-5, None, None, None, None],
]
kind, path = sys.argv[1:]
if kind == 'jsonl':
    rows = [list(json.loads(line).values()) for line in open(path, 'rb').read().splitlines()]
else:
    from openpyxl import load_workbook
    rows = [[c.value for c in r] for r in load_workbook(path).worksheets[0].iter_rows(min_row=2)]
def same(got, w):
    if got is None or w is None:
        return got is w
    if isinstance(w, D) or (isinstance(w, int) and w > 2**53):
        return isinstance(got, str) == (w > 2**53 or kind == 'jsonl') and D(str(got)) == w
    return type(got) in (int, float) and got == w
assert len(rows) == len(want), rows
for got, w in zip(rows, want):
    assert len(got) == len(w) and all(same(g, x) for g, x in zip(got, w)), (got, w)
print('ok')
)";

}  // namespace

TEST(TypedFormats, ZeroFilledNumbersReadBackAsTheirNumbersInEveryType) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    execScript(db, kZeroFillTable);
    Tool tool(db);
    writeQuietly(tool, {"--table", "zf", "--format", "jsonl", "--output", tool.path("zf.jsonl")});
    // The exact JSONL text. The padding zeros are gone, FLOAT(10,2) and DOUBLE(12,3) keep their
    // declared places (1.50, 1.500), and DECIMAL is quoted. The unsigned BIGINT past 2^53 is
    // quoted, 1.5e-5 is written plainly as 0.000015, and the single-precision 1.23456789e20 comes
    // back as 1.23457e20.
    EXPECT_EQ(readAll(tool.path("zf.jsonl")),
              QByteArray("{\"id\":1,\"f\":1.50,\"f2\":1.5,\"d\":1.5,\"d2\":1.500,\"i\":42,\"bi\":7,\"de\":\"1.50\"}\n"
                         "{\"id\":2,\"f\":0.00,\"f2\":0.0,\"d\":0.0,\"d2\":0.000,\"i\":0,\"bi\":0,\"de\":\"0.00\"}\n"
                         "{\"id\":3,\"f\":99999.50,\"f2\":3e38,\"d\":1e300,\"d2\":123456789.125,\"i\":99999,"
                         "\"bi\":\"18446744073709551615\",\"de\":\"12345678.99\"}\n"
                         "{\"id\":4,\"f\":null,\"f2\":0.0000000001,\"d\":1e-300,\"d2\":0.001,\"i\":1,"
                         "\"bi\":\"9007199254740993\",\"de\":\"0.01\"}\n"
                         "{\"id\":5,\"f\":0.25,\"f2\":1.23457e20,\"d\":0.000015,\"d2\":null,\"i\":null,\"bi\":null,"
                         "\"de\":null}\n"));
    // In the JSONL file, the reader's same() wants DECIMALs and integers past 2^53 as strings. In
    // the workbook it wants DECIMALs as numbers and only the large integers as text.
    expectPython(kReadZeroFill, {"jsonl", tool.path("zf.jsonl")});
    // No --format is given: the .xlsx ending of the name picks the workbook.
    writeQuietly(tool, {"--table", "zf", "--output", tool.path("zf.xlsx")});
    expectPython(kReadZeroFill, {"xlsx", tool.path("zf.xlsx")});
    // The statements load the same values, padded again by the copy's columns.
    writeQuietly(tool, {"--table", "zf", "--format", "sql", "--into", "zf_copy", "--output", tool.path("zf.sql")});
    // The copy is made LIKE zf, so its ZEROFILL columns pad the loaded values again, and the
    // client's SELECT output of both tables can be compared byte for byte.
    db.exec(QStringLiteral("CREATE TABLE zf_copy LIKE zf"));
    // SHOW WARNINGS is appended so any warning from loading gets printed; empty output therefore
    // means a load with no warnings.
    const Ran loaded = testsupport::client(db, QString::fromUtf8(readAll(tool.path("zf.sql"))) + "\nSHOW WARNINGS;");
    EXPECT_EQ(loaded.exitCode, 0) << loaded.err.toStdString();
    EXPECT_EQ(loaded.out, QByteArray());
    const Ran original = testsupport::client(db, QStringLiteral("SELECT * FROM zf ORDER BY id"));
    EXPECT_EQ(testsupport::client(db, QStringLiteral("SELECT * FROM zf_copy ORDER BY id")).out, original.out);
    // Five lines, one per row, so the comparison cannot pass on two empty results.
    EXPECT_EQ(original.out.count('\n'), 5);
}

TEST(TypedFormats, ColumnsOfTheSameNameAreRefusedBeforeAnyRowAndTheOldFileStays) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    execScript(db, kJsonTable);
    Tool tool(db);
    for (const char* format : {"jsonl", "sql"}) {
        const QString out = tool.path("same.out");
        testsupport::writeFile(out, "old");
        // id is asked for twice, which would give two JSON keys or two SQL columns with the same
        // name.
        const Ran r = tool.run({"--table", "j", "--column", "id", "--column", "tx", "--column", "id", "--format",
                                format, "--output", out});
        EXPECT_EQ(r.exitCode, 1) << format;
        // The message names the duplicate and suggests renaming with AS.
        EXPECT_TRUE(r.err.contains("More than one column is named \"id\"") && r.err.contains("AS other_name"))
            << r.err.toStdString();
        // The refusal comes before any row, so the old content stays in both formats.
        EXPECT_EQ(readAll(out), QByteArray("old")) << format;
        // Only the old file remains, with nothing left beside it.
        EXPECT_EQ(tool.files(), QStringList{"same.out"});
    }
}

namespace {

// The rows the SQL test adds to `every`: what depends on sql_mode or on
// the client (quotes, backslashes, NUL, Ctrl-Z, CR) and a zero key.
const char* const kSqlAwkwardRows = R"(
INSERT INTO every (id, vc, tx, c, bl) VALUES
 (7, 'it''s \\ a \0 b \Z c', CONCAT('\\', CHAR(13 USING utf8mb4), '''', '\\n'), '\\', X'5C27005C')
)";
// A key of 0. Once id is AUTO_INCREMENT, this row keeps 0 only under NO_AUTO_VALUE_ON_ZERO;
// otherwise the server picks the next number.
const char* const kZeroKeyRow = "INSERT INTO every (id, vc) VALUES (0, 'zero key')";

// What one load of an SQL file into every_copy through the client produced.
struct Loaded {
    // True only when the client exited with 0, both checksums match, and every_copy has the
    // expected row count.
    bool sameChecksum = false;
    QByteArray output;  // what the client printed while loading: warnings, errors
    // The session's sql_mode, time zone and character sets before and after the file.
    QByteArray settingsBefore;
    // Each of these is the single tab-separated line the client printed for kSessionSettings. Both
    // stay empty when fewer than three lines came out.
    QByteArray settingsAfter;
};

// Printed before and after the file, so a file that changes the session must restore it for the
// two lines to match.
const QString kSessionSettings = QStringLiteral(
    "SELECT @@SESSION.sql_mode, @@SESSION.time_zone, @@character_set_client, @@character_set_results, "
    "@@collation_connection;\n");

// Loads an SQL file through the mariadb client, in a session with the given
// sql_mode and whatever `setUp` sets, into a fresh copy of `every` and
// compares the two by CHECKSUM TABLE.
Loaded loadInto(ScratchDatabase& db, const QByteArray& file, const QString& sqlMode,
                const QString& setUp = QString(), const QByteArray& rows = "8") {
    // Dropped and recreated on each call, so rows from an earlier load do not add up.
    db.exec(QStringLiteral("DROP TABLE IF EXISTS every_copy"));
    db.exec(QStringLiteral("CREATE TABLE every_copy LIKE every"));
    // A single client session runs the chosen sql_mode and setUp, the settings, the file, SHOW
    // WARNINGS, and the settings again, in that order.
    const Ran loaded = testsupport::client(
        db, QStringLiteral("SET SESSION sql_mode = '") + sqlMode + QStringLiteral("';\n") + setUp +
                kSessionSettings + QString::fromUtf8(file) + QStringLiteral("\nSHOW WARNINGS;\n") + kSessionSettings);
    // A separate session prints the two checksums and the copy's row count, one line each.
    const Ran sums = testsupport::client(
        db, QStringLiteral("CHECKSUM TABLE every; CHECKSUM TABLE every_copy; SELECT COUNT(*) FROM every_copy;"));
    const QList<QByteArray> lines = sums.out.trimmed().split('\n');
    Loaded r;
    QList<QByteArray> printed = loaded.out.split('\n');
    // The first line is the settings before the file. Splitting leaves an empty entry after the
    // final newline, which is dropped before the settings after are taken. Whatever lies between,
    // such as warnings, stays as output.
    if (printed.size() >= 3) {
        r.settingsBefore = printed.takeFirst();
        printed.removeLast();  // after the last line end
        r.settingsAfter = printed.takeLast();
    }
    // Standard error is appended, so a failed statement also makes output non-empty.
    r.output = printed.join('\n') + loaded.err;
    r.sameChecksum = loaded.exitCode == 0 && lines.size() == 3 &&
                     lines[0].split('\t').value(1) == lines[1].split('\t').value(1) && lines[2] == rows;
    return r;
}

}  // namespace

TEST(TypedFormats, SqlFileLoadsBackExactlyWhateverTheBackslashMode) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    execScript(db, kEveryTypeTable);
    execScript(db, kSqlAwkwardRows);
    // A 0 in an AUTO_INCREMENT column must load as 0, not as the next number.
    db.exec(QStringLiteral("ALTER TABLE every MODIFY id INT NOT NULL AUTO_INCREMENT"));
    // This session mode lets the next insert store 0 in the AUTO_INCREMENT column.
    db.exec(QStringLiteral("SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO'"));
    db.exec(QString::fromUtf8(kZeroKeyRow));
    Tool tool(db);
    const Ran r = tool.run({"--table", "every", "--format", "sql", "--into", "every_copy", "--output",
                            tool.path("every.sql")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray file = readAll(tool.path("every.sql"));
    // The file sets its own character set, so loading does not depend on the client session's.
    EXPECT_TRUE(file.contains("SET NAMES utf8mb4;\n")) << file.left(400).toStdString();
    EXPECT_TRUE(file.startsWith("-- Rows of table `every` of database `")) << file.left(200).toStdString();
    // All rows go into one INSERT whose column list names the columns, and it targets the table
    // given by --into.
    EXPECT_EQ(file.count("INSERT INTO `every_copy` (`id`, `ti`,"), 1);
    // Three sessions are tried: an empty mode, one that reads backslashes as plain text, and one
    // that is strict with ANSI double-quote handling. The checksum must match in each, whatever
    // these modes do to quotes and backslashes.
    for (const QString& mode : {QString(), QStringLiteral("NO_BACKSLASH_ESCAPES"),
                                QStringLiteral("STRICT_ALL_TABLES,NO_BACKSLASH_ESCAPES,ANSI_QUOTES")}) {
        const Loaded loaded = loadInto(db, file, mode);
        EXPECT_TRUE(loaded.sameChecksum) << mode.toStdString() << "\n" << loaded.output.toStdString();
        // Loading must print no warning or error at all.
        EXPECT_EQ(loaded.output, QByteArray()) << mode.toStdString();
    }
}

TEST(TypedFormats, SqlFileLoadsUnderItsOwnModeAndZoneAndPutsTheSessionBack) {
    REQUIRE_SERVER();
    // oddServerPort() returns 0 when no second server with its own time zone runs; the test is
    // skipped then.
    if (testsupport::oddServerPort() == 0) GTEST_SKIP() << "no server in a time zone of its own (run scripts/test)";
    // That server's sessions are in +09:00: TIMESTAMP values come back only
    // when the export reads them in the zone the file loads them in.
    ScratchDatabase db(testsupport::oddServerPort());
    execScript(db, kEveryTypeTable);
    execScript(db, kSqlAwkwardRows);
    db.exec(QStringLiteral("ALTER TABLE every MODIFY id INT NOT NULL AUTO_INCREMENT"));
    db.exec(QStringLiteral("SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO'"));
    db.exec(QString::fromUtf8(kZeroKeyRow));
    // Adds dates with a zero month or day and zero datetimes that only a permissive mode accepts,
    // plus a TIMESTAMP read in the server's +09:00 zone.
    db.exec(QStringLiteral("INSERT INTO every (id, d, dt, ts, vc) VALUES (8, '2024-00-10', '0000-00-00 00:00:00', "
                           "'0000-00-00 00:00:00', ''), (9, '2024-01-00', '2024-02-00 10:00:00', "
                           "'2024-03-31 01:30:00.5', '')"));
    Tool tool(db);
    writeQuietly(tool, {"--table", "every", "--format", "sql", "--into", "every_copy", "--output",
                        tool.path("every.sql")});
    const QByteArray file = readAll(tool.path("every.sql"));
    // 2024-03-31 01:30:00.5 at +09:00 is 2024-03-30 16:30:00.5 in UTC, so the file carries UTC
    // instants.
    EXPECT_TRUE(file.contains("'2024-03-30 16:30:00.500000'")) << "TIMESTAMP values are written in UTC";
    // Each case is a session that would change the loaded values if the file did not set its own
    // mode, zone and character sets: strict rules on zero dates, EMPTY_STRING_IS_NULL, other
    // zones, latin1 names and no result character set.
    const struct {
        const char* mode;
        const char* setUp;
    } cases[] = {
        {"TRADITIONAL", "SET time_zone = '+05:30', NAMES latin1;\n"},
        {"EMPTY_STRING_IS_NULL", "SET time_zone = '-03:00', NAMES utf8mb4 COLLATE utf8mb4_bin;\n"},
        {"ANSI,NO_BACKSLASH_ESCAPES,NO_ZERO_DATE", "SET character_set_results = NULL;\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Ten rows: the table, the awkward row, the zero key, and ids 8 and 9.
        const Loaded loaded = loadInto(db, file, QString::fromUtf8(c.mode), QString::fromUtf8(c.setUp), "10");
        EXPECT_TRUE(loaded.sameChecksum) << loaded.output.toStdString();
        EXPECT_EQ(loaded.output, QByteArray());
        // Every session setting the file changed must be restored when it ends.
        EXPECT_EQ(loaded.settingsAfter, loaded.settingsBefore);
        // The settings before are read after setUp, so they show the case's own values and not
        // those the file sets; otherwise the equality above would prove nothing.
        EXPECT_FALSE(loaded.settingsBefore.startsWith("NO_AUTO_VALUE_ON_ZERO\t+00:00")) << "the file sets them";
    }
}

TEST(TypedFormats, SqlStatementsStopAtTheRowCountOrTheByteLimit) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    execScript(db, kEveryTypeTable);
    execScript(db, kSqlAwkwardRows);
    // id is not AUTO_INCREMENT here, so key 0 loads as it is.
    db.exec(QString::fromUtf8(kZeroKeyRow));
    Tool tool(db);
    const Ran r = tool.run({"--table", "every", "--format", "sql", "--into", "every_copy", "--rows-per-statement", "3",
                            "--output", tool.path("three.sql")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray three = readAll(tool.path("three.sql"));
    EXPECT_EQ(three.count("INSERT INTO"), 3);  // 8 rows: 3, 3 and 2
    // Split into three statements, the file still loads to the same checksum.
    EXPECT_TRUE(loadInto(db, three, QString()).sameChecksum);

    // Rows of 400,000 bytes are 800,000 hex digits: one per statement.
    db.exec(QStringLiteral("CREATE TABLE blobs (id INT PRIMARY KEY, b LONGBLOB)"));
    // Each of ids 1 to 3 repeats one byte 400,000 times, and ids 4 to 10 hold a single 'x'.
    db.exec(QStringLiteral("INSERT INTO blobs SELECT seq, REPEAT(UNHEX(HEX(seq)), 400000) FROM seq_1_to_3"));
    db.exec(QStringLiteral("INSERT INTO blobs SELECT seq, 'x' FROM seq_4_to_10"));
    const Ran b = tool.run({"--table", "blobs", "--format", "sql", "--output", tool.path("blobs.sql")});
    ASSERT_EQ(b.exitCode, 0) << b.err.toStdString();
    const QByteArray blobs = readAll(tool.path("blobs.sql"));
    int statements = 0;
    // Splitting on ';' is enough here, because hex literals and these values hold no semicolon.
    for (const QByteArray& s : blobs.split(';')) {
        if (!s.contains("INSERT INTO")) continue;
        ++statements;
        // Each statement stays within 1 MiB. Two blobs would need 1.6 million hex digits, which is
        // more than the 1,048,576 allowed, so they cannot share a statement.
        EXPECT_LE(s.size(), 1 << 20);
    }
    EXPECT_EQ(statements, 3);  // the third holds the seven small rows too
    const Ran sums = testsupport::client(db, QStringLiteral("CHECKSUM TABLE blobs"));
    // The original is set aside under another name and an empty table takes its place, since
    // without --into the file inserts into `blobs`.
    db.exec(QStringLiteral("RENAME TABLE blobs TO blobs_orig"));
    db.exec(QStringLiteral("CREATE TABLE blobs LIKE blobs_orig"));
    const Ran loaded = testsupport::client(db, QString::fromUtf8(blobs));
    EXPECT_EQ(loaded.exitCode, 0) << loaded.err.toStdString();
    // The reloaded table must checksum the same as the original did.
    EXPECT_EQ(testsupport::client(db, QStringLiteral("CHECKSUM TABLE blobs")).out, sums.out);
}

namespace {

// Values placed at the edges of what a spreadsheet cell holds: a code with leading zeros, texts
// that look like formulas, integers of 15 digits and beyond, a 30-digit DECIMAL, microsecond
// datetimes, dates before 1900, TIMEs outside one day, the largest DOUBLE, binary bytes, and an
// empty text.
const char* const kSheetTable = R"(
CREATE TABLE x (id INT PRIMARY KEY, code VARCHAR(20), k BIGINT UNSIGNED, n15 BIGINT, de DECIMAL(30,10),
 dt DATETIME(6), d DATE, tm TIME, db DOUBLE, note TEXT, bn VARBINARY(8));
INSERT INTO x VALUES
 (1, '007', 18446744073709551615, 999999999999999, -12345678901234567890.0123456789, '2024-01-02 03:04:05.123457',
  '2024-02-29', '-12:00:01', 0.1, '=1+2', X'00FF10'),
 (2, '=SUM(A1:A9)', 9007199254740993, -999999999999999, 1234.5, '2078-12-31 23:59:59.999999', '1000-01-01',
  '838:59:59', 1.7976931348623157e308, 'Zoë ☃ 𝄞', X''),
 (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
 (4, '', 0, 0, 0.0000000001, '1900-03-01 00:00:00.000001', '0000-00-00', '00:00:00', -0.5, 'x', NULL)
)";

// openpyxl turns date cells into datetimes rounded to the millisecond;
// the checks read the cell's number instead and count microseconds.
const char* const kReadSheet = R"(
import datetime, sys
import openpyxl.worksheet._reader as reader
reader.from_excel = lambda value, *a, **k: ('serial', value)
from openpyxl import load_workbook

def when(cell):
    tag, serial = cell.value
    days = int(serial)
    micros = round((serial - days) * 86400e6)
    return datetime.datetime(1899, 12, 30) + datetime.timedelta(days=days, microseconds=micros)

wb = load_workbook(sys.argv[1])
ws = wb.worksheets[0]
rows = list(ws.iter_rows())
head = [c.value for c in rows[0]]
assert head == ['id', 'code', 'k', 'n15', 'de', 'dt', 'd', 'tm', 'db', 'note', 'bn'], head
assert all(c.font.b for c in rows[0]), 'bold header'
assert ws.freeze_panes == 'A2', ws.freeze_panes
r = {int(row[0].value): row for row in rows[1:]}
def v(i, col): return r[i][head.index(col)]
def check(cell, kind, value):
    assert cell.data_type == kind and (cell.value == value if kind != 'd' else when(cell) == value), \
        (cell.coordinate, cell.data_type, cell.value, value)
check(v(1, 'code'), 's', '007')
check(v(2, 'code'), 's', '=SUM(A1:A9)')
check(v(1, 'k'), 's', '18446744073709551615')
check(v(2, 'k'), 's', '9007199254740993')
check(v(1, 'n15'), 'n', 999999999999999)
check(v(2, 'n15'), 'n', -999999999999999)
check(v(1, 'de'), 's', '-12345678901234567890.0123456789')
check(v(2, 'de'), 'n', 1234.5)
assert v(2, 'de').number_format == '0.0000000000', v(2, 'de').number_format
check(v(4, 'de'), 'n', 1e-10)
check(v(1, 'dt'), 's', '2024-01-02 03:04:05.123457')
check(v(2, 'dt'), 's', '2078-12-31 23:59:59.999999')
check(v(4, 'dt'), 's', '1900-03-01 00:00:00.000001')
check(v(1, 'd'), 'd', datetime.datetime(2024, 2, 29))
check(v(2, 'd'), 's', '1000-01-01')
check(v(4, 'd'), 's', '0000-00-00')
check(v(1, 'tm'), 's', '-12:00:01')
check(v(2, 'tm'), 's', '838:59:59')
check(v(1, 'db'), 'n', 0.1)
check(v(2, 'db'), 's', '1.7976931348623157e308')
check(v(4, 'db'), 'n', -0.5)
check(v(1, 'note'), 's', '=1+2')
check(v(2, 'note'), 's', 'Zo\u00eb \u2603 \U0001d11e')
check(v(1, 'bn'), 's', 'AP8Q')
for col in head[1:]:
    assert v(3, col).value is None, col
assert v(4, 'code').value is None, 'an empty text is an empty cell'
print('ok')
)";

}  // namespace

TEST(TypedFormats, WorkbookCellsKeepEveryValueAndItsType) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    execScript(db, kSheetTable);
    Tool tool(db);
    // Chosen by the name, and by --format to standard output (a pipe here).
    const Ran named = tool.run({"--table", "x", "--output", tool.path("x.xlsx")});
    ASSERT_EQ(named.exitCode, 0) << named.err.toStdString();
    expectPython(kReadSheet, {tool.path("x.xlsx")});
    // "-" sends the workbook to standard output, which has no name to go by, so --format must name
    // it.
    const Ran piped = tool.run({"--table", "x", "--format", "xlsx", "--output", "-"});
    ASSERT_EQ(piped.exitCode, 0) << piped.err.toStdString();
    // The piped bytes are saved so the same reader can check them as a file.
    testsupport::writeFile(tool.path("piped.xlsx"), piped.out);
    expectPython(kReadSheet, {tool.path("piped.xlsx")});
    // Only the two workbooks remain, listed by name, so neither export left another file behind.
    EXPECT_EQ(tool.files(), (QStringList{"piped.xlsx", "x.xlsx"}));
}

namespace {

// Instants a reader holds to the millisecond, and some it cannot hold.
const char* const kInstantTable = R"(
CREATE TABLE w (id INT PRIMARY KEY, dt DATETIME(6), t3 TIMESTAMP(3) NULL, d0 DATETIME);
INSERT INTO w VALUES
 (1, '2024-12-31 23:59:59.999999', '2024-12-31 23:59:59.999', '2024-12-31 23:59:59'),
 (2, '2024-06-01 13:45:59.123456', '2024-06-01 13:45:59.123', '1900-03-01 00:00:00'),
 (3, '2024-06-01 13:45:59.123000', '2038-01-19 03:14:07.999', '9999-12-31 23:59:59'),
 (4, '9999-12-31 23:59:59.999000', NULL, '1900-02-28 23:59:59'),
 (5, '2000-01-01 00:00:00.000000', '1970-01-02 00:00:01.000', '0000-00-00 00:00:00')
)";

// Read as openpyxl (and pandas through it) reads dates: rounded to the
// millisecond. A date cell must give back the very instant; the rest is
// the server's text.
const char* const kReadInstants = R"(
import sys
from datetime import datetime as T
from openpyxl import load_workbook
ws = load_workbook(sys.argv[1]).worksheets[0]
rows = [[c for c in row] for row in ws.iter_rows(min_row=2)]
want = [
 [1, '2024-12-31 23:59:59.999999', T(2024, 12, 31, 23, 59, 59, 999000), T(2024, 12, 31, 23, 59, 59)],
 [2, '2024-06-01 13:45:59.123456', T(2024, 6, 1, 13, 45, 59, 123000), T(1900, 3, 1)],
 [3, T(2024, 6, 1, 13, 45, 59, 123000), T(2038, 1, 19, 3, 14, 7, 999000), T(9999, 12, 31, 23, 59, 59)],
 [4, T(9999, 12, 31, 23, 59, 59, 999000), None, '1900-02-28 23:59:59'],
 [5, T(2000, 1, 1), T(1970, 1, 2, 0, 0, 1), '0000-00-00 00:00:00'],
]
formats = [None, 'yyyy-mm-dd hh:mm:ss.000', 'yyyy-mm-dd hh:mm:ss.000', 'yyyy-mm-dd hh:mm:ss']
assert len(rows) == len(want), len(rows)
for row, w in zip(rows, want):
    for i, (cell, value) in enumerate(zip(row, w)):
        assert cell.value == value and type(cell.value) is type(value), (cell.coordinate, cell.value, value)
        if isinstance(value, T):
            assert cell.is_date and cell.number_format == formats[i], (cell.coordinate, cell.number_format)
print('ok')
)";

// Texts that hold what a workbook writes as _xHHHH_: control characters,
// the form itself, and U+FFFE and U+FFFF, which XML does not allow.
const char* const kEscapeTable = R"(
CREATE TABLE s (id INT PRIMARY KEY, `_x0041_` TEXT);
INSERT INTO s VALUES
 (1, CONCAT('a', CHAR(1), 'b', CHAR(13), CHAR(31), 'c', CHAR(9), CHAR(10))),
 (2, 'a_x0001_b'),
 (3, '_x0041_'),
 (4, '_x004a_x0042__x0043__'),
 (5, CONCAT('_x0041', CHAR(13), '_x00e9', CHAR(1), '_x0041', CHAR(9), '_x0041', CHAR(10))),
 (6, CONCAT('x', _utf8mb4 X'EFBFBE', 'y', _utf8mb4 X'EFBFBF', 'z')),
 (7, CONCAT('_x00FF', _utf8mb4 X'EFBFBE', '_xFFFE_')),
 (8, '_x12G4_ _x123_ x0041_ __x0041_ _X0041_ _x0041 _')
)";

// openpyxl hands over a cell's inline text as the sheet holds it; its
// unescape() reads the _xHHHH_ forms as spreadsheet programs do.
const char* const kReadEscapes = R"(
import sys
from openpyxl import load_workbook
from openpyxl.utils.escape import unescape
rows = [[c.value for c in row] for row in load_workbook(sys.argv[1]).worksheets[0].iter_rows()]
want = [
 ['id', '_x0041_'],
 [1, 'a\x01b\r\x1fc\t\n'],
 [2, 'a_x0001_b'],
 [3, '_x0041_'],
 [4, '_x004a_x0042__x0043__'],
 [5, '_x0041\r_x00e9\x01_x0041\t_x0041\n'],
 [6, 'x\ufffey\uffffz'],
 [7, '_x00FF\ufffe_xFFFE_'],
 [8, '_x12G4_ _x123_ x0041_ __x0041_ _X0041_ _x0041 _'],
]
got = [[unescape(v) if isinstance(v, str) else v for v in row] for row in rows]
assert got == want, [(g, w) for g, w in zip(got, want) if g != w]
print('ok')
)";

// Writes the table that `script` makes to a workbook and has `reader` check it.
void expectWorkbookReads(const char* script, const char* table, const char* reader) {
    // A fresh scratch database for each call, so the workbook tests do not share tables.
    ScratchDatabase db;
    execScript(db, script);
    Tool tool(db);
    const QString path = tool.path("t.xlsx");
    // The workbook is chosen by the .xlsx name, and the write must be silent.
    writeQuietly(tool, {"--table", table, "--output", path});
    expectPython(reader, {path});
}

}  // namespace

TEST(TypedFormats, WorkbookInstantsReadBackAsTheSameInstantOrAsTheServersText) {
    REQUIRE_SERVER();
    // Instants a reader holds to the millisecond must become date cells; the others must stay the
    // server's text.
    expectWorkbookReads(kInstantTable, "w", kReadInstants);
}

TEST(TypedFormats, WorkbookTextsReadBackExactlyAndTheWorkbookAlwaysOpens) {
    REQUIRE_SERVER();
    // Control characters, literal _xHHHH_ forms and U+FFFE and U+FFFF must all come back unchanged
    // after unescape().
    expectWorkbookReads(kEscapeTable, "s", kReadEscapes);
}

TEST(TypedFormats, WorkbookRefusesATextTooLongForACellAndKeepsTheOldFile) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    db.exec(QStringLiteral("CREATE TABLE longs (id INT PRIMARY KEY, body MEDIUMTEXT)"));
    // Row 1 has 32,767 snowmen: three bytes each in UTF-8 but one character each, so it fits. Row
    // 3 has 32,768 characters and must be refused, so row 4 is never written.
    db.exec(QStringLiteral("INSERT INTO longs VALUES (1, REPEAT('☃', 32767)), (2, 'short'), "
                           "(3, REPEAT('x', 32768)), (4, 'after')"));
    Tool tool(db);
    const QString out = tool.path("longs.xlsx");
    testsupport::writeFile(out, "old");
    const Ran r = tool.run({"--table", "longs", "--output", out});
    EXPECT_EQ(r.exitCode, 1);
    // The message gives counts with thousands separators and names the row in reading order.
    EXPECT_TRUE(r.err.startsWith("stavrix-export: The value of column \"body\" in row 3 has 32,768 characters; a "
                                 "cell of the workbook holds at most 32,767."))
        << r.err.toStdString();
    // The refusal keeps the old bytes and leaves no other file.
    EXPECT_EQ(readAll(out), QByteArray("old"));
    EXPECT_EQ(tool.files(), QStringList{"longs.xlsx"});
}

TEST(TypedFormats, WorkbookRowsGoOnInANewSheetWithItsHeader) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    db.exec(QStringLiteral("CREATE TABLE many (id INT PRIMARY KEY, name VARCHAR(10))"));
    db.exec(QStringLiteral("INSERT INTO many SELECT seq, CONCAT('n', seq) FROM seq_1_to_7"));
    Tool tool(db);
    // The environment variable sets the rows per sheet, and the child tool started by run()
    // inherits it.
    qputenv("STAVRIX_XLSX_SHEET_ROWS", "3");
    const Ran r = tool.run({"--table", "many", "--output", tool.path("many.xlsx")});
    const Ran bare = tool.run({"--table", "many", "--no-header", "--output", tool.path("bare.xlsx")});
    // Unset before any assertion can end the test, so later tests do not see it.
    qunsetenv("STAVRIX_XLSX_SHEET_ROWS");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(bare.exitCode, 0) << bare.err.toStdString();
    // The header counts against the limit of 3, so seven rows fill four sheets of 2, 2, 2 and 1
    // under repeated headers. Without a header they fill three sheets of 3, 3 and 1.
    expectPython(R"(
import sys
from openpyxl import load_workbook
sheets = [[[c.value for c in row] for row in ws.iter_rows()] for ws in load_workbook(sys.argv[1]).worksheets]
assert [len(s) for s in sheets] == [3, 3, 3, 2], sheets
assert all(s[0] == ['id', 'name'] for s in sheets), sheets
assert [row for s in sheets for row in s[1:]] == [[i, 'n%d' % i] for i in range(1, 8)], sheets
bare = [[[c.value for c in row] for row in ws.iter_rows()] for ws in load_workbook(sys.argv[2]).worksheets]
assert [row for s in bare for row in s] == [[i, 'n%d' % i] for i in range(1, 8)] and len(bare) == 3, bare
print('ok')
)",
                 {tool.path("many.xlsx"), tool.path("bare.xlsx")});
}

TEST(TypedFormats, CompressedFilesHoldTheUncompressedBytes) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    // More than a few buffers' worth, so the compressor's queue fills.
    db.exec(QStringLiteral("CREATE TABLE big (id INT PRIMARY KEY, note VARCHAR(100))"));
    // 120,000 rows of about forty bytes make more text than the 4 MiB checked below.
    db.exec(QStringLiteral("INSERT INTO big SELECT seq, CONCAT('note ', seq, ', \"', MD5(seq), '\"') FROM "
                           "seq_1_to_120000"));
    Tool tool(db);
    // format and compression are extra options. plainName is the uncompressed export to compare
    // against, and test and unpack are the checker's and the decompressor's command lines.
    struct Case {
        QStringList format;
        QStringList compression;  // besides what the name says
        const char* plainName;
        const char* name;
        QStringList test;
        QStringList unpack;
    };
    // Compression comes from the name's ending or from --output-compression. The option takes an
    // optional level after a colon, and its kind is accepted in either case, which the .out and .z
    // names rely on.
    const std::vector<Case> cases{
        {{"--format", "csv"}, {}, "big.csv", "big.csv.gz", {"gzip", "-t"}, {"gzip", "-dc"}},
        {{"--format", "jsonl"}, {"--output-compression", "zstd:12"}, "big.jsonl", "big.jsonl.out", {"zstd", "-tq"},
         {"zstd", "-dcq"}},
        {{"--format", "sql"}, {"--output-compression", "GZIP:1"}, "big.sql", "big.sql.z", {"gzip", "-t"},
         {"gzip", "-dc"}},
        {{}, {}, "big.txt", "big.txt.zst", {"zstd", "-tq"}, {"zstd", "-dcq"}},
    };
    for (const Case& c : cases) {
        const Ran plain = tool.run(QStringList{"--table", "big", "--output", tool.path(c.plainName)} + c.format);
        ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
        const Ran packed =
            tool.run(QStringList{"--table", "big", "--output", tool.path(c.name)} + c.format + c.compression);
        ASSERT_EQ(packed.exitCode, 0) << packed.err.toStdString();
        const QByteArray expected = readAll(tool.path(c.plainName));
        // Makes sure the compressed exports really exceeded several buffers.
        ASSERT_GT(expected.size(), 4 << 20);
        const Ran tested = testsupport::run(c.test.first(), c.test.mid(1) + QStringList{tool.path(c.name)});
        // The checker must accept the compressed file as a whole stream.
        EXPECT_EQ(tested.exitCode, 0) << c.name << tested.err.toStdString();
        const Ran unpacked = testsupport::run(c.unpack.first(), c.unpack.mid(1) + QStringList{tool.path(c.name)});
        // Decompressed bytes must equal the plain export exactly. EXPECT_TRUE is used so that a
        // mismatch does not print megabytes.
        EXPECT_TRUE(unpacked.out == expected) << c.name;
        // Less than half the size, so the data was really compressed.
        EXPECT_LT(readAll(tool.path(c.name)).size(), expected.size() / 2) << c.name;
        // To standard output too.
        const Ran piped = tool.run(QStringList{"--table", "big", "--output", "-"} + c.format +
                                   QStringList{"--output-compression", c.test.first()});
        // On standard output there is no name to go by, so the checker's program name, gzip or
        // zstd, is given as the compression kind.
        testsupport::writeFile(tool.path("piped"), piped.out);
        EXPECT_TRUE(testsupport::run(c.unpack.first(), c.unpack.mid(1) + QStringList{tool.path("piped")}).out ==
                    expected)
            << c.name;
    }
}

TEST(TypedFormats, FailedOrCancelledCompressedExportLeavesTheOldFile) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    db.exec(QStringLiteral("CREATE TABLE big (id INT PRIMARY KEY, note VARCHAR(100))"));
    db.exec(QStringLiteral("INSERT INTO big SELECT seq, CONCAT('note ', seq, MD5(seq)) FROM seq_1_to_200000"));
    Tool tool(db);
    for (const char* name : {"fail.csv.gz", "fail.jsonl.zst"}) {
        const QString out = tool.path(name);
        testsupport::writeFile(out, "old");
        // The subquery fails at row 150,000, after megabytes went to the compressor.
        const Ran r = tool.run({"--table", "big", "--where", "IF(id = 150000, (SELECT big.id UNION SELECT big.id + 1), 1)",
                                "--format", QString::fromUtf8(name).contains(".jsonl") ? "jsonl" : "csv",
                                "--output", out});
        // The server fails at row 150,000, after much compressed output had already been produced,
        // and the tool exits with 1.
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_TRUE(r.err.contains("Subquery returns more than 1 row")) << r.err.toStdString();
        // The old bytes remain for both gzip and zstd.
        EXPECT_EQ(readAll(out), QByteArray("old")) << name;
    }
    // No file is left beside the two targets.
    EXPECT_EQ(tool.files(), (QStringList{"fail.csv.gz", "fail.jsonl.zst"}));

    // Cancelled half-way through the wizard's request.
    testsupport::RecordingObserver observer;
    // The second half drives exporter::Export directly, so it can be cancelled from its own
    // progress callback.
    state::WizardState s = testsupport::wizardLogin(db.login());
    s.TableName = QStringLiteral("big");
    s.Columns = QStringList{"id", "note"};
    s.OutputPath = tool.path("cancel.txt.zst");
    s.Separator = QStringLiteral(",");
    s.OutputType = exporter::textFileType();
    s.OutputCompression = exporter::Compression::Zstd;
    testsupport::writeFile(s.OutputPath, "old");
    exporter::Export e(state::exportRequest(s), testTargets());
    // Cancel is asked for from inside the callback once 100,000 rows are counted, half of the
    // 200,000.
    observer.onProgress = [&](long long rows) {
        if (rows >= 100000) e.cancel();
    };
    const exporter::Outcome outcome = e.run(observer);
    EXPECT_TRUE(outcome.cancelled);
    // replaced being false and the old bytes show the target was not touched, and files() below
    // shows nothing was left beside it.
    EXPECT_FALSE(outcome.replaced);
    EXPECT_EQ(readAll(s.OutputPath), QByteArray("old"));
    EXPECT_EQ(tool.files(), (QStringList{"cancel.txt.zst", "fail.csv.gz", "fail.jsonl.zst"}));
}
