// The typed sinks on values no server sends on purpose: bytes that are not
// UTF-8, floating-point text that is no number, awkward column names.

#include "export/formats/Encoding.h"
#include "export/ExportFixture.h"
#include "export/formats/jsonl/JsonLinesSink.h"
#include "export/output/TargetBuffer.h"
#include "export/ServerTools.h"
#include "export/formats/sql/SqlSink.h"
#include "export/formats/xlsx/XlsxSink.h"

#include <functional>

using db::Column;
using exporter::TargetBuffer;
using testsupport::bytesOf;

namespace {

// Builds a Column with only its name and type set, so every sink here sees default values for
// every other field.
Column column(const char* name, Column::Type type) {
    Column c;
    c.name = QString::fromUtf8(name);
    c.type = type;
    return c;
}

// One row of values given as bytes; nullopt is NULL.
void writeRow(exporter::Sink& sink, const std::vector<std::optional<QByteArray>>& row) {
    // Each pointer refers into the caller's QByteArrays, so it stays valid only while the row
    // vector lives. A null pointer with length 0 stands for NULL. An empty QByteArray still gives
    // a non-null pointer, which the SQL test shows written as X'' rather than NULL.
    std::vector<const char*> values;
    std::vector<unsigned long> lengths;
    for (const auto& v : row) {
        values.push_back(v ? v->constData() : nullptr);
        lengths.push_back(v ? static_cast<unsigned long>(v->size()) : 0);
    }
    sink.row(values.data(), lengths.data());
}

}  // namespace

TEST(JsonLinesSink, ReplacesBytesThatAreNotUtf8AndGuardsNonNumbersAndSaysSo) {
    using T = Column::Type;
    const std::vector<Column> columns{column("t\"\x01", T::Text), column("f", T::Double), column("i", T::Integer)};
    QStringList warnings;
    const QByteArray file = bytesOf([&](TargetBuffer& out) {
        exporter::JsonLinesSink sink(out, columns, exporter::FormatOptions());
        sink.start();
        sink.header();
        // The explicit length 11 keeps every byte. The expected output has one U+FFFD for each
        // rejected byte: one after the a, and six in the tail. Those seven replacements are the
        // count in the first warning.
        writeRow(sink, {QByteArray("a\xff" "b\xc3\xa9\xed\xa0\x80\xf0\x9f\x98", 11), QByteArray("nan"),
                        QByteArray("-0000")});
        writeRow(sink, {QByteArray("\x7f\x1f", 2), QByteArray("inf"), QByteArray("9007199254740993")});
        writeRow(sink, {QByteArray("\xf4\x8f\xbf\xbf", 4), QByteArray("1e-7"), QByteArray("-9007199254740992")});
        // NULL text and NULL integer become JSON null. The double "-2" comes out as -2.0, so it
        // still reads as a floating-point value.
        writeRow(sink, {std::nullopt, QByteArray("-2"), std::nullopt});
        sink.finish();
        warnings = sink.warnings();
    });
    EXPECT_EQ(file, QByteArray("{\"t\\\"\\u0001\":\"a\xef\xbf\xbd" "b\xc3\xa9\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
                               "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\",\"f\":null,\"i\":0}\n"
                               "{\"t\\\"\\u0001\":\"\x7f\\u001f\",\"f\":null,\"i\":\"9007199254740993\"}\n"
                               "{\"t\\\"\\u0001\":\"\xf4\x8f\xbf\xbf\",\"f\":1e-7,\"i\":-9007199254740992}\n"
                               "{\"t\\\"\\u0001\":null,\"f\":-2.0,\"i\":null}\n"));
    // Only nan and inf count toward the second warning. "1e-7" and "-2" are finite and pass
    // through.
    EXPECT_EQ(warnings, (QStringList{
                            "7 bytes of text that were not UTF-8 were written as the replacement character U+FFFD.",
                            "2 floating-point values that are not finite numbers were written as null."}));
}

TEST(XlsxSink, TextThatIsNotUtf8OrThatXmlForbidsStillOpensAndSaysSo) {
    const std::vector<Column> columns{column("t", Column::Type::Text)};
    QStringList warnings;
    const QByteArray file = bytesOf([&](TargetBuffer& out) {
        // The sink is given the buffer's local path as well as the buffer. The result is checked
        // by reading the finished file back with openpyxl, not by comparing bytes.
        exporter::XlsxSink sink(out, out.localPath(), columns, exporter::FormatOptions(), false);
        sink.start();
        // A surrogate (as CESU-8 writes one), NUL, a cut sequence, U+FFFE and
        // U+FFFF beside bytes that are not UTF-8.
        for (const QByteArray& v : {QByteArray("a\xed\xa0\x80z"), QByteArray("a\0b", 3), QByteArray("\xef\xbf"),
                                    QByteArray("\xef\xbf\xbe\xff\xef\xbf\xbf"), QByteArray("_x0041\xef\xbf\xbf")})
            writeRow(sink, {v});
        sink.finish();
        warnings = sink.warnings();
    });
    // Python's openpyxl must be able to load the bytes as a workbook. Writing them to a real .xlsx
    // path is what lets the script open them.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xlsx"));
    testsupport::writeFile(path, file);
    // unescape turns _xHHHH_ sequences back into characters. The want list expects U+FFFE and
    // U+FFFF to survive, while the literal text "_x0041" reads back unchanged.
    const testsupport::Ran read = testsupport::run(QStringLiteral("/usr/bin/python3"), {"-c", R"(
import sys
from openpyxl import load_workbook
from openpyxl.utils.escape import unescape
got = [unescape(row[0].value) for row in load_workbook(sys.argv[1]).worksheets[0].iter_rows()]
want = ['a\ufffd\ufffd\ufffdz', 'a\ufffdb', '\ufffd\ufffd', '\ufffe\ufffd\uffff', '_x0041\uffff']
assert got == want, got
print('ok')
)", path});
    EXPECT_EQ(read.out, QByteArray("ok\n")) << read.err.toStdString();
    // Summing the want list gives 3 + 1 + 2 + 1 = 7 replacements, which is the single warning's
    // count. U+FFFE and U+FFFF are kept and do not add to it.
    EXPECT_EQ(warnings, QStringList{"7 bytes of text that were not UTF-8 (or were NUL, which a cell cannot hold) were "
                                    "written as the replacement character U+FFFD."});
}

TEST(SqlSink, QuotesTextThatReadsTheSameInEveryModeAndHexesTheRest) {
    using T = Column::Type;
    // Backticks in the table and column names must be doubled inside backtick quoting, as the
    // expected INSERT shows.
    const std::vector<Column> columns{column("n", T::Decimal), column("t`x", T::Text), column("b", T::Binary),
                                      column("bit", T::Bit), column("d", T::DateTime)};
    const QByteArray file = bytesOf([&](TargetBuffer& out) {
        // The comment text holds backticks and a newline. The expected header shows the newline
        // turned into a space, so the comment line cannot end early. With the last argument 2,
        // rows go out in INSERTs of two: rows one and two, then row three alone.
        exporter::SqlSink sink(out, columns, QStringLiteral("to`do"), QStringLiteral("table `t`\nx"), 2);
        sink.start();
        // A text value with only a quote is written quoted, with the quote doubled. Backslash and
        // newline values are written as _utf8mb4 hex instead, which reads the same under any
        // sql_mode. The two bit bytes become 16 binary digits.
        writeRow(sink, {QByteArray("-1.50"), QByteArray("it's"), QByteArray("\x00\xff", 2), QByteArray("\x02\xaa"),
                        QByteArray("2024-01-02 03:04:05.5")});
        // Empty binary gives X'' and empty bit gives b'0', each distinct from NULL.
        writeRow(sink, {std::nullopt, QByteArray("a\\b"), QByteArray(), QByteArray(), std::nullopt});
        writeRow(sink, {QByteArray("0"), QByteArray("line\n"), std::nullopt, std::nullopt, std::nullopt});
        sink.finish();
    });
    // The header saves the character set, sql_mode and time zone and the footer restores them, so
    // loading the file leaves the session as it was.
    EXPECT_EQ(file, QByteArray("-- Rows of table `t` x, written by Stavrix.\n"
                               "-- Load with: mariadb --default-character-set=utf8mb4 DATABASE < FILE\n"
                               "SET @stavrix_character_set_client = @@character_set_client, "
                               "@stavrix_character_set_results = @@character_set_results, "
                               "@stavrix_collation_connection = @@collation_connection;\n"
                               "SET NAMES utf8mb4;\n"
                               "SET @stavrix_sql_mode = @@SESSION.sql_mode, @stavrix_time_zone = @@SESSION.time_zone;\n"
                               "SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO', SESSION time_zone = '+00:00';\n"
                               "INSERT INTO `to``do` (`n`, `t``x`, `b`, `bit`, `d`) VALUES\n"
                               "(-1.50,'it''s',X'00FF',b'0000001010101010','2024-01-02 03:04:05.5'),\n"
                               "(NULL,_utf8mb4 X'615C62',X'',b'0',NULL);\n"
                               "INSERT INTO `to``do` (`n`, `t``x`, `b`, `bit`, `d`) VALUES\n"
                               "(0,_utf8mb4 X'6C696E650A',NULL,NULL,NULL);\n"
                               "SET SESSION sql_mode = @stavrix_sql_mode, SESSION time_zone = @stavrix_time_zone;\n"
                               "SET character_set_client = @stavrix_character_set_client, "
                               "character_set_results = @stavrix_character_set_results, "
                               "collation_connection = @stavrix_collation_connection;\n"));
}

// Values longer than the sixteen bytes tested at once: a byte that needs
// hex, or a quote, in the first block, at a block's edge, in a later block
// and in the tail; and a row larger than the file's buffer.
TEST(SqlSink, LongTextIsQuotedOrHexedWhereverItsAwkwardByteLies) {
    // Each value is 41 bytes: two full 16-byte blocks plus a 9-byte tail. The positions 0, 15, 16,
    // 31, 32 and 40 put the awkward byte at the start, on each side of both block edges, and in
    // the tail.
    const std::vector<Column> columns{column("t", Column::Type::Text)};
    const auto literal = [&](const QByteArray& value) {
        const QByteArray file = bytesOf([&](TargetBuffer& out) {
            exporter::SqlSink sink(out, columns, QStringLiteral("t"), QStringLiteral("table `t`"), 0);
            writeRow(sink, {value});
        });
        // Adding 8 skips "VALUES\n(", and the last ')' ends the row, leaving just the literal.
        const qsizetype from = file.indexOf("VALUES\n(") + 8;
        return file.mid(from, file.lastIndexOf(')') - from);
    };
    for (const int at : {0, 15, 16, 31, 32, 40}) {
        for (const char awkward : {'\\', '\0', '\r', '\n', '\x1a'}) {
            QByteArray value(41, 'a');
            value[at] = awkward;
            // A single awkward byte anywhere turns the whole value into hex, not just the block it
            // sits in.
            EXPECT_EQ(literal(value), "_utf8mb4 X'" + value.toHex().toUpper() + "'") << at << int(awkward);
        }
        QByteArray quoted(41, 'a');
        quoted[at] = '\'';
        EXPECT_EQ(literal(quoted), "'" + QByteArray(quoted).replace("'", "''") + "'") << at;
    }
    // 3 << 20 is 3 MiB of x's followed by one quote, so the quote falls past the file's buffer and
    // the value must still come out quoted as a whole.
    const QByteArray large = QByteArray(3 << 20, 'x') + "'" + QByteArray(100, 'y');
    EXPECT_EQ(literal(large), "'" + QByteArray(large).replace("'", "''") + "'");
    const QByteArray largeHex = QByteArray(3 << 20, 'x') + "\n";
    EXPECT_EQ(literal(largeHex), "_utf8mb4 X'" + largeHex.toHex().toUpper() + "'");
}

TEST(Encoding, BinaryValuesOfEverySizeAreEncodedWholeIntoTheFile) {
    // Large values go into the file's buffer in pieces: sizes about half
    // the buffer and past the whole of it, after bytes that leave it part
    // full, so pieces end inside base64's groups of three if they can.
    QByteArray source(3 * static_cast<int>(exporter::OutputBuffer::kBufferSize) + 7, Qt::Uninitialized);
    // The bytes vary with position, so a piece written twice, dropped or shifted changes the
    // result.
    for (qsizetype i = 0; i < source.size(); ++i) source[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    const qsizetype half = exporter::OutputBuffer::kBufferSize / 2;
    // Sizes 0 to 4 cover every remainder mod 3 that base64 padding depends on. The sizes around
    // half and past the whole buffer make appendEncoded split its output.
    for (const qsizetype size : {qsizetype{0}, qsizetype{1}, qsizetype{2}, qsizetype{3}, qsizetype{4}, half - 2,
                                 half - 1, half, half + 1, 2 * half + 1, source.size()}) {
        for (const auto encoding : {exporter::BinaryEncoding::Hex, exporter::BinaryEncoding::Base64}) {
            const bool hex = encoding == exporter::BinaryEncoding::Hex;
            const QByteArray bytes = source.left(size);
            const std::string_view in(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            const QByteArray expected = hex ? bytes.toHex().toUpper() : bytes.toBase64();
            const QByteArray file = bytesOf([&](TargetBuffer& out) {
                // These four bytes leave the buffer part full, so the piece boundaries do not line
                // up with the start of the data.
                out.append("head", 4);
                exporter::appendEncoded(out, in, encoding);
            });
            EXPECT_TRUE(file == "head" + expected) << size << (hex ? " hex" : " base64");
            // The string starts non-empty, yet the check wants exactly the encoding, so
            // encodeBinary must replace the string's content rather than append to it.
            std::string text("left over");
            exporter::encodeBinary(in, encoding, text);
            EXPECT_TRUE(QByteArray::fromStdString(text) == expected) << size << (hex ? " hex" : " base64");
        }
    }
}
