// The format options against the real server: exact bytes, Python's csv
// module reading the file back, and LOAD DATA loading it back.

#include "db/ConnectionParams.h"
#include "db/RecordSet.h"
#include "export/ExportFixture.h"
#include "export/ServerTools.h"
#include "export/output/TargetBuffer.h"
#include "export/output/Targets.h"
#include "export/source/RowStream.h"
#include "export/formats/text/TextSink.h"
#include "export/formats/text/FieldEncoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

using exporter::BinaryEncoding;
using exporter::FormatOptions;
using exporter::Quoting;
using testsupport::readAll;
using testsupport::ScratchDatabase;
using testsupport::Ran;
using testsupport::run;
using testsupport::client;
using testsupport::execScript;
using testsupport::kEveryTypeTable;

namespace {

// Streams a statement's rows through the export's writer into a file, as
// the export does, and gives the file's bytes.
QByteArray exportBytes(const ScratchDatabase& db, const QString& query, const FormatOptions& format,
                       const QByteArray& separator, bool header) {
    // The steps run in the export's order: a streamed record set on its own connection, then start
    // the sink, write the header if asked, stream the rows, finish the buffer and commit the
    // target. Only after that is the file at path read.
    db::Connection connection;
    connection.open(db.login());
    db::RecordSet rs;
    rs.OpenStreamed(query, connection);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    // The target lives in a temporary folder that is removed when the function returns, after
    // readAll has taken the bytes.
    const auto target = exporter::Targets().open(path, {});
    exporter::TargetBuffer out(*target);
    exporter::TextSink sink(out, rs.columns(), format, separator);
    sink.start();
    if (header) sink.header();
    // The progress callback ignores the row count, and a default stop_token never asks to stop.
    // Any of the three failure flags fails the test.
    const auto outcome = exporter::streamRows(rs, sink, [](long long) {}, std::stop_token());
    EXPECT_FALSE(outcome.readFailure || outcome.writeFailure || outcome.cancelled);
    out.finish();
    target->commitAlone();
    return readAll(path);
}

// Thirteen rows of awkward values. They hold separators and quotes, CR and LF alone and together,
// and text starting with characters a spreadsheet reads as a formula. They also put the text
// "NULL" beside a real NULL and empty text beside NULL, with non-ASCII text and binary values
// holding control bytes, an empty one and NULL.
const char* const kAwkwardTable = R"(
CREATE TABLE awkward (id INT PRIMARY KEY, txt VARCHAR(40) NULL, num DECIMAL(6,2) NULL, bin VARBINARY(8) NULL);
INSERT INTO awkward VALUES
 (1, 'a,b', -1.5, X'000D0AFF'), (2, 'say "hi"', NULL, X''), (3, 'x\ry', 0, NULL), (4, 'x\ny', 2.5, X'3D41'),
 (5, 'x\r\ny', NULL, NULL), (6, '=1+2', -3, NULL), (7, '-x', NULL, NULL), (8, '@x', NULL, NULL),
 (9, 'NULL', NULL, NULL), (10, '', NULL, NULL), (11, NULL, NULL, NULL), (12, 'Zoë ☃', NULL, NULL),
 (13, '\tx', NULL, NULL)
)";

// A literal's bytes, NUL bytes included.
template <std::size_t N>
QByteArray bytes(const char (&text)[N]) {
    // N - 1 drops the literal's terminating NUL. Passing the size keeps embedded NUL bytes, where
    // a plain conversion from char* would stop at the first; the expected bytes of row 1 hold one.
    return QByteArray(text, N - 1);
}

// Options for one quoting mode, NULL text and binary encoding, with every other field left at its
// default.
FormatOptions format(Quoting q, const char* null = "", BinaryEncoding b = BinaryEncoding::Raw) {
    FormatOptions f;
    f.quoting = q;
    f.nullText = null;
    f.binary = b;
    return f;
}

}  // namespace

TEST(FormatOnServer, EveryOptionWritesTheExactBytes) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    execScript(db, kAwkwardTable);
    // LF line ends instead of the default CRLF that the other cases expect.
    FormatOptions hexLf = format(Quoting::Needed, "NULL", BinaryEncoding::Hex);
    hexLf.crlf = false;
    // Needed quoting plus a byte order mark and the formula guard. As the expected bytes show, the
    // guard puts "'" before text starting with "=", "-", "@" or a tab, but not before the binary
    // "=A" of row 4.
    FormatOptions excel = format(Quoting::Needed);
    excel.byteOrderMark = true;
    excel.formulaGuard = true;
    struct Case {
        const char* what;
        FormatOptions format;
        QByteArray separator;
        bool header;
        QByteArray expected;
    };
    // Worked through the rows: with default options nothing is quoted, so row 1's raw binary
    // breaks its line. With needed quoting that value is enclosed, quotes are doubled, and empty
    // text is written as "" while NULL stays empty. With the NULL text "NULL", row 9's text "NULL"
    // is quoted to stay apart from a real NULL. Quoting all encloses every non-NULL field.
    const std::vector<Case> cases{
        {"plain", FormatOptions(), ",", true,
         bytes("id,txt,num,bin\r\n1,a,b,-1.50,\0\r\n\xff\r\n"
               "2,say \"hi\",,\r\n3,x\ry,0.00,\r\n4,x\ny,2.50,=A\r\n5,x\r\ny,,\r\n6,=1+2,-3.00,\r\n7,-x,,\r\n"
               "8,@x,,\r\n9,NULL,,\r\n10,,,\r\n11,,,\r\n12,Zo\xc3\xab \xe2\x98\x83,,\r\n13,\tx,,\r\n")},
        {"csv", format(Quoting::Needed), ",", true,
         bytes("id,txt,num,bin\r\n1,\"a,b\",-1.50,\"\0\r\n\xff\"\r\n"
               "2,\"say \"\"hi\"\"\",,\"\"\r\n3,\"x\ry\",0.00,\r\n4,\"x\ny\",2.50,=A\r\n5,\"x\r\ny\",,\r\n"
               "6,=1+2,-3.00,\r\n7,-x,,\r\n8,@x,,\r\n9,NULL,,\r\n10,\"\",,\r\n11,,,\r\n"
               "12,Zo\xc3\xab \xe2\x98\x83,,\r\n13,\tx,,\r\n")},
        {"needed, NULL, hex, LF", hexLf, ",", true,
         "id,txt,num,bin\n1,\"a,b\",-1.50,000D0AFF\n2,\"say \"\"hi\"\"\",NULL,\"\"\n3,\"x\ry\",0.00,NULL\n"
         "4,\"x\ny\",2.50,3D41\n5,\"x\r\ny\",NULL,NULL\n6,=1+2,-3.00,NULL\n7,-x,NULL,NULL\n8,@x,NULL,NULL\n"
         "9,\"NULL\",NULL,NULL\n10,\"\",NULL,NULL\n11,NULL,NULL,NULL\n12,Zo\xc3\xab \xe2\x98\x83,NULL,NULL\n"
         "13,\tx,NULL,NULL\n"},
        {"excel", excel, ",", true,
         bytes("\xef\xbb\xbfid,txt,num,bin\r\n1,\"a,b\",-1.50,\"\0\r\n\xff\"\r\n"
               "2,\"say \"\"hi\"\"\",,\"\"\r\n3,\"x\ry\",0.00,\r\n4,\"x\ny\",2.50,=A\r\n5,\"x\r\ny\",,\r\n"
               "6,'=1+2,-3.00,\r\n7,'-x,,\r\n8,'@x,,\r\n9,NULL,,\r\n10,\"\",,\r\n11,,,\r\n"
               "12,Zo\xc3\xab \xe2\x98\x83,,\r\n13,'\tx,,\r\n")},
        {"all, base64, no header", format(Quoting::All, "", BinaryEncoding::Base64), ";", false,
         "\"1\";\"a,b\";\"-1.50\";\"AA0K/w==\"\r\n\"2\";\"say \"\"hi\"\"\";;\"\"\r\n\"3\";\"x\ry\";\"0.00\";\r\n"
         "\"4\";\"x\ny\";\"2.50\";\"PUE=\"\r\n\"5\";\"x\r\ny\";;\r\n\"6\";\"=1+2\";\"-3.00\";\r\n\"7\";\"-x\";;\r\n"
         "\"8\";\"@x\";;\r\n\"9\";\"NULL\";;\r\n\"10\";\"\";;\r\n\"11\";;;\r\n"
         "\"12\";\"Zo\xc3\xab \xe2\x98\x83\";;\r\n\"13\";\"\tx\";;\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exportBytes(db, QStringLiteral("SELECT * FROM awkward ORDER BY id"), c.format, c.separator, c.header),
                  c.expected)
            << c.what;
}

TEST(FormatOnServer, PythonCsvReadsTheCsvFileBackToTheTablesValues) {
    REQUIRE_SERVER();
    // findExecutable searches PATH and gives an empty string when python3 is not found.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty()) << "python3 is missing: run scripts/install-deps";
    ScratchDatabase db;
    execScript(db, kAwkwardTable);
    // Longer values too, and every byte a binary value can hold.
    db.exec(QStringLiteral("INSERT INTO awkward VALUES (14, REPEAT('ab,\"\\r\\n', 6), 1234.56, X'00FF2C220D0A7F80')"));
    const QString query = QStringLiteral("SELECT * FROM awkward ORDER BY id");

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("awkward.csv"));
    testsupport::writeFile(file, exportBytes(db, query, format(Quoting::Needed), ",", true));

    // Each field as the hex of its bytes, so binary values compare exactly.
    const char* const script = R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8', errors='surrogateescape') as f:
    rows = [[v.encode('utf-8', 'surrogateescape').hex() for v in row] for row in csv.reader(f, strict=True)]
print(json.dumps(rows))
)";
    const Ran read = run(python, {"-c", script, file});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();

    // Expected rows begin with the header's column names in hex, followed by each row's fields as
    // the server holds them.
    QJsonArray expected{QJsonArray{"6964", "747874", "6e756d", "62696e"}};  // id, txt, num, bin
    db::Connection connection;
    connection.open(db.login());
    for (auto rs = connection.Execute(query); !rs->Eof(); rs->MoveNext()) {
        QJsonArray row;
        for (int i = 0; i < rs->fieldCount(); ++i) {
            const auto v = rs->raw(i);  // the csv module reads NULL as the empty text
            // A NULL field has no bytes and is expected as empty hex.
            row.append(QString::fromLatin1(v ? QByteArray(v->data(), qsizetype(v->size())).toHex() : QByteArray()));
        }
        expected.append(row);
    }
    // One header row, the thirteen rows of the script and row 14.
    ASSERT_EQ(expected.size(), 15);
    EXPECT_EQ(QJsonDocument::fromJson(read.out).array(), expected) << read.out.toStdString();
}

namespace {

// What one export-and-load round gives. sameChecksum holds only when both tables' checksums agree
// and the loaded table has the expected row count. loadExit stays -1 until the client runs.
struct Loaded {
    QByteArray file;          // what the export wrote
    QByteArray statement;     // what --load-data printed
    QByteArray notes;         // what it printed on standard error
    bool sameChecksum = false;
    int loadExit = -1;
    QByteArray loadOutput;    // the client's output: warnings, errors
};

// Exports a table (`every` unless named) with the tool, prints the
// statement, loads the file into a fresh copy of the table and compares the
// two by CHECKSUM TABLE and the row count.
Loaded exportAndLoad(ScratchDatabase& db, const QStringList& options, const QString& table = QStringLiteral("every"),
                     int rows = 6) {
    Loaded r;
    QTemporaryDir dir;
    const db::ConnectionParams s = db.login();
    // The password reaches the tool through a file named by --password-file.
    const QString pw = dir.filePath(QStringLiteral("pw"));
    testsupport::writeFile(pw, s.password.toUtf8());
    const QString file = dir.filePath(table + QStringLiteral(".csv"));
    const QStringList args = QStringList{"--server", s.server, "--port", s.port, "--user", s.user, "--password-file",
                                         pw, "--database", db.name(), "--table", table, "--output", file, "--quiet"} +
                             options;
    // The tool runs twice with the same arguments, both times from the temporary folder: once to
    // write the file and once with --load-data to print the statement and its notes.
    const Ran exported = run(QStringLiteral(STAVRIX_EXPORT_BIN), args, {}, dir.path());
    const Ran printed = run(QStringLiteral(STAVRIX_EXPORT_BIN), args + QStringList{"--load-data"}, {}, dir.path());
    EXPECT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_EQ(printed.exitCode, 0) << printed.err.toStdString();
    r.file = readAll(file);
    r.statement = printed.out;
    r.notes = printed.err;

    const QString orig = table + QStringLiteral("_orig");
    // Drops a copy left by an earlier round, so the rename cannot fail on an existing name.
    db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + orig);
    // The original is moved aside and an empty table of the same definition takes its name, so the
    // printed statement loads into a table with the original's name and columns.
    db.exec(QStringLiteral("RENAME TABLE ") + table + QStringLiteral(" TO ") + orig);
    db.exec(QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" LIKE ") + orig);
    // SHOW WARNINGS after the statement puts any load warnings into the client's output, which the
    // exact cases expect to be empty.
    const Ran loaded = client(db, QString::fromUtf8(r.statement) + QStringLiteral("\nSHOW WARNINGS;"));
    r.loadExit = loaded.exitCode;
    r.loadOutput = loaded.out + loaded.err;
    const Ran sums = client(db, QStringLiteral("CHECKSUM TABLE ") + table + QStringLiteral("; CHECKSUM TABLE ") + orig +
                                    QStringLiteral("; SELECT COUNT(*) FROM ") + table + QLatin1Char(';'));
    // The code reads the second tab-separated field of each CHECKSUM TABLE line as the checksum,
    // and the third line as the row count.
    const QList<QByteArray> lines = sums.out.trimmed().split('\n');
    r.sameChecksum = lines.size() == 3 && lines[0].split('\t').value(1) == lines[1].split('\t').value(1) &&
                     lines[2] == QByteArray::number(rows);
    // The loaded copy is dropped and the original renamed back, so each round starts from the same
    // table.
    db.exec(QStringLiteral("DROP TABLE ") + table);
    db.exec(QStringLiteral("RENAME TABLE ") + orig + QStringLiteral(" TO ") + table);
    return r;
}

// The note expected on standard error for the FLOAT column fl of the every table.
const QByteArray kFloatNote =
    "stavrix-export: not exact: The server writes FLOAT values with six significant digits, so values of fl that "
    "need more come back rounded.\n";

}  // namespace

TEST(FormatOnServer, LoadDataStatementLoadsTheFileBackExactly) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    execScript(db, kEveryTypeTable);
    // Option sets each expected to load back exactly, all with the NULL text NULL: needed or all
    // quoting, hex or base64 binary, LF ends, a byte order mark, no header, and separators of two
    // characters, a tab, or a quote and a backslash.
    const std::vector<QStringList> exact{
        {"--quote", "needed", "--null", "NULL", "--binary", "hex"},
        {"--quote", "all", "--null", "NULL", "--binary", "base64", "--lf"},
        {"--format", "csv", "--null", "NULL", "--bom", "--separator", "||"},
        {"--quote", "needed", "--null", "NULL", "--separator", "\t", "--no-header"},
        {"--quote", "needed", "--null", "NULL", "--separator", "a'\\"},
    };
    for (const auto& options : exact) {
        const Loaded r = exportAndLoad(db, options);
        EXPECT_TRUE(r.sameChecksum) << options.join(' ').toStdString() << "\n" << r.statement.toStdString();
        EXPECT_EQ(r.loadExit, 0) << options.join(' ').toStdString();
        EXPECT_EQ(r.loadOutput, QByteArray()) << options.join(' ').toStdString();
        EXPECT_EQ(r.notes, kFloatNote) << options.join(' ').toStdString();
    }
    // A separate round with the first option set checks the statement's text.
    const Loaded hex = exportAndLoad(db, exact.front());
    EXPECT_TRUE(hex.statement.startsWith("LOAD DATA LOCAL INFILE '")) << hex.statement.toStdString();
    // Binary columns are read into user variables and converted with UNHEX, and bt is cast to
    // unsigned. CRLF line ends appear as X'0D0A', and the header is skipped with IGNORE 1 LINES.
    EXPECT_TRUE(hex.statement.endsWith(
        "  FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"' ESCAPED BY ''\n"
        "  LINES TERMINATED BY X'0D0A'\n"
        "  IGNORE 1 LINES\n"
        "  (`id`, `ti`, `tu`, `si`, `su`, `mi`, `mu`, `i`, `iu`, `bi`, `bu`, `de`, `fl`, `db`, `d`, `dt`, `tm`, `ts`, "
        "`yr`, `c`, `vc`, `tx`, `l1`, `en`, `st`, @c26, @c27, @c28, `js`, @c30)\n"
        "  SET `bn` = UNHEX(@c26), `vb` = UNHEX(@c27), `bl` = UNHEX(@c28), `bt` = CAST(@c30 AS UNSIGNED);\n"))
        << hex.statement.toStdString();
    // The first data row follows the header's CRLF.
    EXPECT_TRUE(hex.file.contains("\r\n1,-128,255,")) << hex.file.left(200).toStdString();
}

TEST(FormatOnServer, ValuesHoldingPartOfALongerSeparatorLoadBackExactly) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    // Each value in the first, a middle and the last field, so that a part
    // of the separator stands before, between and after separators.
    db.exec(QStringLiteral("CREATE TABLE parts (id INT PRIMARY KEY, f VARCHAR(20) NULL, m VARCHAR(20) NULL, "
                           "l VARCHAR(20) NULL)"));
    // Twenty-four values holding pieces of the separators tried below, empty text included.
    const QStringList values{"a|", "|b", "|", "||", "a||", "x~", "~", "|~|", "~|", "|~", "~|~x", "a;", ";b", ";",
                             ";;;", "xa", "bx", "aab", "a", "b", ",", "a,", "x", ""};
    QStringList rows;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString v = QLatin1Char('\'') + values[i] + QLatin1Char('\'');
        // %2 appears three times, so the same quoted value fills f, m and l.
        rows << QStringLiteral("(%1, %2, %2, %2)").arg(QString::number(i + 1), v);
    }
    // An extra row puts NULL on both sides of a value ending in "|", making count 25.
    rows << QStringLiteral("(%1, NULL, 'a|', NULL)").arg(values.size() + 1);
    db.exec(QStringLiteral("INSERT INTO parts VALUES ") + rows.join(QStringLiteral(", ")));
    const int count = int(values.size()) + 1;
    for (const char* separator : {"||", ";;", "~|~", "ab", ","}) {
        const QStringList options{"--format", "csv", "--null", "NULL", "--separator", separator};
        const Loaded r = exportAndLoad(db, options, QStringLiteral("parts"), count);
        EXPECT_TRUE(r.sameChecksum) << separator << "\n" << r.file.toStdString();
        EXPECT_EQ(r.loadExit, 0) << separator;
        EXPECT_EQ(r.loadOutput, QByteArray()) << separator;
        // parts has no FLOAT column, so no note is expected.
        EXPECT_EQ(r.notes, QByteArray()) << separator;
    }
}

TEST(FormatOnServer, LoadDataNamesWhatTheChoicesLoseAndTheyDoLoseIt) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    execScript(db, kEveryTypeTable);
    struct Case {
        QStringList options;
        QByteArray note;
    };
    // Each choice is expected to lose data: a NULL text other than NULL, no quoting, or the
    // formula guard. The load then differs by checksum, and the notes name that loss first and the
    // FLOAT note last.
    const std::vector<Case> cases{
        {{"--format", "csv"}, "Only the NULL text NULL (--null NULL) is read back as NULL"},
        {{"--quote", "needed", "--null", "\\N"}, "Only the NULL text NULL (--null NULL) is read back as NULL"},
        {{"--quote", "none", "--null", "NULL"}, "Without quotes (--quote needed or all)"},
        {{"--format", "excel", "--null", "NULL"}, "With --formula-guard, text values"},
    };
    for (const auto& c : cases) {
        const Loaded r = exportAndLoad(db, c.options);
        EXPECT_FALSE(r.sameChecksum) << c.options.join(' ').toStdString();
        EXPECT_TRUE(r.notes.startsWith("stavrix-export: not exact: " + c.note)) << r.notes.toStdString();
        EXPECT_TRUE(r.notes.endsWith(kFloatNote)) << r.notes.toStdString();
    }
}

TEST(FormatOnServer, LoadDataRefusalIsAUsageError) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    db.exec(QStringLiteral("CREATE TABLE t (id INT)"));
    const db::ConnectionParams s = db.login();
    QTemporaryDir home;
    // No password file is given. The empty separator with --load-data is expected to end the run
    // as a usage error, with exit code 2, the message on standard error and nothing on standard
    // output.
    const Ran r = run(QStringLiteral(STAVRIX_EXPORT_BIN),
                      {"--server", s.server, "--port", s.port, "--user", s.user, "--database", db.name(), "--table",
                       "t", "--separator", "", "--load-data"},
                      {}, home.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, QByteArray("stavrix-export: --load-data needs a separator; with an empty one the fields of a "
                                "line cannot be told apart.\n"));
    EXPECT_EQ(r.out, QByteArray());
}
