/*
 * Checks how FieldEncoder turns fields and header rows into bytes: the quoting modes, the NULL
 * text, the guard against formula-like first characters, hex and base64 for binary columns, line
 * ends, and the count of unquoted values a reader would misread. Each case builds an encoder from
 * FormatOptions, a separator and one ColumnKind per column. It writes through a TargetBuffer
 * collected by bytesOf and compares the bytes exactly. On one encoder the tests call field with a
 * column index and then endLine for each row, or start and then header for the names. The helpers
 * in the anonymous namespace only build option sets and single lines.
 */
#include "export/ExportFixture.h"
#include "export/formats/text/FieldEncoder.h"

#include <functional>

using exporter::BinaryEncoding;
using exporter::ColumnKind;
using exporter::FormatOptions;
using exporter::TargetBuffer;
using exporter::Quoting;
using exporter::FieldEncoder;
using testsupport::bytesOf;

namespace {

// How the tests use the two flags: kBinary sets the first and kNumber the second. The guard cases
// show that a number column keeps a leading minus and that a binary column is never guarded.
constexpr ColumnKind kText{false, false};
constexpr ColumnKind kNumber{false, true};
constexpr ColumnKind kBinary{true, false};

// One value in a column of the given kind, then the line end.
QByteArray line(const FormatOptions& f, const QByteArray& separator, ColumnKind kind,
                std::optional<std::string_view> value) {
    // A fresh encoder for each call, so no ambiguous-value count and no leftover encoding buffer
    // carries from one case into the next.
    FieldEncoder w(f, separator, {kind});
    return bytesOf([&](TargetBuffer& out) {
        w.field(out, 0, value);
        w.endLine(out);
    });
}

// Default FormatOptions with only the quoting mode and the NULL text changed. With an empty NULL
// text a NULL writes nothing, as the case "plain: NULL is nothing" shows.
FormatOptions options(Quoting q, const char* nullText = "") {
    FormatOptions f;
    f.quoting = q;
    f.nullText = nullText;
    return f;
}

FormatOptions guarded(FormatOptions f) {
    f.formulaGuard = true;
    return f;
}

// Quoting defaults to Needed, so the binary cases also show when encoded digits need quotes: hex
// 0A with the separator A is quoted.
FormatOptions binary(BinaryEncoding b, Quoting q = Quoting::Needed) {
    FormatOptions f = options(q);
    f.binary = b;
    return f;
}

// Takes an explicit length because these values hold a zero byte, where a plain C string would
// end.
std::string_view sv(const char* s, std::size_t n) { return {s, n}; }

// kPlain keeps every default; the cases show it quotes nothing, writes NULL as nothing and ends
// lines with CR LF.
const FormatOptions kPlain;
const FormatOptions kNeeded = options(Quoting::Needed);
const FormatOptions kNeededNull = options(Quoting::Needed, "NULL");
const FormatOptions kAll = options(Quoting::All);

}  // namespace

TEST(FieldEncoder, ValuesAreWrittenByTheFormatRules) {
    // An empty optional is a database NULL, which must stay distinct from an empty string value.
    const std::optional<std::string_view> null;
    struct Case {
        const char* what;
        FormatOptions format;
        QByteArray separator;
        ColumnKind kind;
        std::optional<std::string_view> value;
        QByteArray expected;
    };
    // Under Needed a value is quoted when it holds a quote, CR, LF or any single byte of the
    // separator: with || the value a| is quoted. An empty value becomes "" so that it differs from
    // an empty NULL. A value equal to a non-empty NULL text is quoted, judged after the guard: =x
    // becomes '=x, which equals the NULL text '=x and is therefore quoted.
    const std::vector<Case> cases{
        {"plain: as it is", kPlain, ",", kText, "a,\"b\"\r\nc", "a,\"b\"\r\nc\r\n"},
        {"plain: NULL is nothing", kPlain, ",", kText, null, "\r\n"},
        {"no quotes, NULL text", options(Quoting::None, "NULL"), ",", kText, null, "NULL\r\n"},
        {"no quotes, the word NULL", options(Quoting::None, "NULL"), ",", kText, "NULL", "NULL\r\n"},
        {"no quotes, empty", options(Quoting::None, "NULL"), ",", kText, "", "\r\n"},
        {"needed: ordinary", kNeeded, ",", kText, "Ann", "Ann\r\n"},
        {"needed: separator", kNeeded, ",", kText, "Smith, John", "\"Smith, John\"\r\n"},
        {"needed: quote doubled", kNeeded, ",", kText, "say \"hi\"", "\"say \"\"hi\"\"\"\r\n"},
        {"needed: only quotes", kNeeded, ",", kText, "\"\"", "\"\"\"\"\"\"\r\n"},
        {"needed: CR", kNeeded, ",", kText, "a\rb", "\"a\rb\"\r\n"},
        {"needed: LF", kNeeded, ",", kText, "a\nb", "\"a\nb\"\r\n"},
        {"needed: CR LF", kNeeded, ",", kText, "a\r\nb", "\"a\r\nb\"\r\n"},
        {"needed: empty text", kNeeded, ",", kText, "", "\"\"\r\n"},
        {"needed: NULL with empty NULL text", kNeeded, ",", kText, null, "\r\n"},
        {"needed: NULL text", kNeededNull, ",", kText, null, "NULL\r\n"},
        {"needed: the word NULL", kNeededNull, ",", kText, "NULL", "\"NULL\"\r\n"},
        {"needed: other spelling", kNeededNull, ",", kText, "null", "null\r\n"},
        {"needed: NULL and more", kNeededNull, ",", kText, "NULL ", "NULL \r\n"},
        {"needed: word NULL, NULL text empty", kNeeded, ",", kText, "NULL", "NULL\r\n"},
        {"needed: UTF-8", kNeeded, ",", kText, "Zo\xc3\xab \xe2\x98\x83", "Zo\xc3\xab \xe2\x98\x83\r\n"},
        {"needed: number", kNeeded, ",", kNumber, "-12.50", "-12.50\r\n"},
        {"needed: tab is no separator", kNeeded, ",", kText, "a\tb", "a\tb\r\n"},
        {"needed: tab separator", kNeeded, "\t", kText, "a\tb", "\"a\tb\"\r\n"},
        {"needed: comma with tab separator", kNeeded, "\t", kText, "a,b", "a,b\r\n"},
        {"needed: two-byte separator", kNeeded, "||", kText, "a||b", "\"a||b\"\r\n"},
        {"needed: half a separator", kNeeded, "||", kText, "a|b|", "\"a|b|\"\r\n"},
        {"needed: separator at the end", kNeeded, "||", kText, "ab||", "\"ab||\"\r\n"},
        {"needed: ends with part of the separator", kNeeded, "||", kText, "a|", "\"a|\"\r\n"},
        {"needed: begins with part of the separator", kNeeded, "||", kText, "|b", "\"|b\"\r\n"},
        {"needed: ends with the separator's start", kNeeded, ";;", kText, "a;", "\"a;\"\r\n"},
        {"needed: ends with ~", kNeeded, "~|~", kText, "x~", "\"x~\"\r\n"},
        {"needed: only ~", kNeeded, "~|~", kText, "~", "\"~\"\r\n"},
        {"needed: |~| with ~|~", kNeeded, "~|~", kText, "|~|", "\"|~|\"\r\n"},
        {"needed: no byte of ~|~", kNeeded, "~|~", kText, "x-y", "x-y\r\n"},
        {"needed: a byte of a separator without overlap", kNeeded, "ab", kText, "xa", "\"xa\"\r\n"},
        {"needed: no byte of ab", kNeeded, "ab", kText, "ABc", "ABc\r\n"},
        {"needed: comma, other bytes", kNeeded, ",", kText, "a;b|", "a;b|\r\n"},
        {"needed: UTF-8 separator", kNeeded, " \xe2\x86\x92 ", kText, "x \xe2\x86\x92 y", "\"x \xe2\x86\x92 y\"\r\n"},
        {"needed: part of a UTF-8 separator", kNeeded, " \xe2\x86\x92 ", kText, "x y \xe2\x86\x92",
         "\"x y \xe2\x86\x92\"\r\n"},
        {"needed: a byte of a UTF-8 separator", kNeeded, "\xe2\x86\x92", kText, "x\xe2\x86\x90y",
         "\"x\xe2\x86\x90y\"\r\n"},
        {"needed: none of a UTF-8 separator", kNeeded, "\xe2\x86\x92", kText, "x\xc3\xa9y", "x\xc3\xa9y\r\n"},
        {"none: part of the separator", kPlain, "||", kText, "a|", "a|\r\n"},
        {"none with NULL text: part of the separator", options(Quoting::None, "NULL"), "~|~", kText, "x~", "x~\r\n"},
        {"needed: empty separator", kNeeded, "", kText, "a,b", "a,b\r\n"},
        {"needed: empty separator, quote", kNeeded, "", kText, "a\"", "\"a\"\"\"\r\n"},
        {"all: text", kAll, ",", kText, "a", "\"a\"\r\n"},
        {"all: number", kAll, ",", kNumber, "7", "\"7\"\r\n"},
        {"all: empty", kAll, ",", kText, "", "\"\"\r\n"},
        {"all: quote", kAll, ",", kText, "\"", "\"\"\"\"\r\n"},
        {"all: NULL", options(Quoting::All, "NULL"), ",", kText, null, "NULL\r\n"},
        {"all: empty NULL text", kAll, ",", kText, null, "\r\n"},
        {"guard: =", guarded(kPlain), ",", kText, "=1+2", "'=1+2\r\n"},
        {"guard: +", guarded(kPlain), ",", kText, "+1", "'+1\r\n"},
        {"guard: - on text", guarded(kPlain), ",", kText, "-x", "'-x\r\n"},
        {"guard: - on a number", guarded(kPlain), ",", kNumber, "-1", "-1\r\n"},
        {"guard: @", guarded(kPlain), ",", kText, "@SUM(A1)", "'@SUM(A1)\r\n"},
        {"guard: TAB", guarded(kPlain), ",", kText, "\tx", "'\tx\r\n"},
        {"guard: CR", guarded(kPlain), ",", kText, "\rx", "'\rx\r\n"},
        {"guard: CR, quoted", guarded(kNeeded), ",", kText, "\rx", "\"'\rx\"\r\n"},
        {"guard: inside quotes", guarded(kNeeded), ",", kText, "=a,b", "\"'=a,b\"\r\n"},
        {"guard: quoting all", guarded(kAll), ",", kText, "@x", "\"'@x\"\r\n"},
        {"guard: not in the middle", guarded(kNeeded), ",", kText, "a=b", "a=b\r\n"},
        {"guard: empty text", guarded(kNeeded), ",", kText, "", "\"\"\r\n"},
        {"guard: NULL", guarded(kNeededNull), ",", kText, null, "NULL\r\n"},
        {"guard: raw binary untouched", guarded(kNeeded), ",", kBinary, "=x", "=x\r\n"},
        {"guard: hex untouched", guarded(binary(BinaryEncoding::Hex)), ",", kBinary, "-", "2D\r\n"},
        {"guard: makes the NULL text", guarded(options(Quoting::Needed, "'=x")), ",", kText, "=x", "\"'=x\"\r\n"},
        {"binary raw", kPlain, ",", kBinary, sv("\x00\x0d\x0a\xff", 4), QByteArray("\x00\x0d\x0a\xff\r\n", 6)},
        {"binary raw, quoted", kNeeded, ",", kBinary, sv("\x00\x0d\x0a\xff", 4), QByteArray("\"\x00\x0d\x0a\xff\"\r\n", 8)},
        {"binary raw, no specials", kNeeded, ",", kBinary, sv("\x00\xff", 2), QByteArray("\x00\xff\r\n", 4)},
        {"binary hex", binary(BinaryEncoding::Hex), ",", kBinary, sv("\x00\x0d\x0a\xff", 4), "000D0AFF\r\n"},
        {"binary hex, empty", binary(BinaryEncoding::Hex), ",", kBinary, "", "\"\"\r\n"},
        {"binary hex, NULL", binary(BinaryEncoding::Hex), ",", kBinary, null, "\r\n"},
        {"binary hex, separator in it", binary(BinaryEncoding::Hex), "A", kBinary, sv("\x0a", 1), "\"0A\"\r\n"},
        {"binary hex, quoting all", binary(BinaryEncoding::Hex, Quoting::All), ",", kBinary, "\"", "\"22\"\r\n"},
        {"binary hex, no quoting", binary(BinaryEncoding::Hex, Quoting::None), ",", kBinary, "\xff", "FF\r\n"},
        {"base64, 4 bytes", binary(BinaryEncoding::Base64), ",", kBinary, sv("\x00\x0d\x0a\xff", 4), "AA0K/w==\r\n"},
        {"base64, 1 byte", binary(BinaryEncoding::Base64), ",", kBinary, "M", "TQ==\r\n"},
        {"base64, 2 bytes", binary(BinaryEncoding::Base64), ",", kBinary, "Ma", "TWE=\r\n"},
        {"base64, 3 bytes", binary(BinaryEncoding::Base64), ",", kBinary, "Man", "TWFu\r\n"},
        {"base64, high bytes", binary(BinaryEncoding::Base64), ",", kBinary, "\xfb\xff\xbf", "+/+/\r\n"},
        {"base64, separator in it", binary(BinaryEncoding::Base64), "+", kBinary, "\xfb", "\"+w==\"\r\n"},
        {"text column, hex chosen", binary(BinaryEncoding::Hex), ",", kText, "ab", "ab\r\n"},
    };
    // The case name is printed with any mismatch, because all cases share this one loop.
    for (const auto& c : cases) EXPECT_EQ(line(c.format, c.separator, c.kind, c.value), c.expected) << c.what;
}

TEST(FieldEncoder, EverySpecialByteIsFoundWhereverItStands) {
    // Values long enough to be looked at sixteen bytes at a time, with every
    // byte value at every place among bytes of both halves of the range:
    // quoted exactly when that byte (or the filler) is a quote, CR, LF or a
    // byte of the separator. Separators of one byte and of up to 4, 8, 16
    // and more distinct bytes.
    const std::vector<QByteArray> separators{";", "~|~", " \xe2\x86\x92 ", "<0123456789>", "ABCDEFGHIJKLMNOPQRSTU"};
    for (const QByteArray& separator : separators) {
        // One encoder per separator writes every value back to back with no endLine, so state left
        // over from one value would spoil the next.
        FieldEncoder w(kNeeded, separator, {kText});
        // The reference rule: a byte is special if it is a quote, CR, LF or occurs anywhere in the
        // separator. With ~|~ both ~ and | count.
        const auto special = [&](char c) { return c == '"' || c == '\r' || c == '\n' || separator.contains(c); };
        struct Value {
            std::string bytes;
            QByteArray expected;
            std::string what;
        };
        std::vector<Value> values;
        for (int byte = 0; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            // The lengths place the special byte before, on and after the 16- and 32-byte marks,
            // as well as in values shorter than one block.
            for (const int length : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33}) {
                for (int at = 0; at < length; ++at) {
                    // Each filler is itself passed through special, since a separator may contain
                    // a high byte or a zero byte.
                    for (const char filler : {'a', '\x80', '\xff', '\0'}) {
                        std::string value(static_cast<std::size_t>(length), filler);
                        value[static_cast<std::size_t>(at)] = c;
                        const QByteArray bytes(value.data(), qsizetype(value.size()));
                        // With length 1 the value is just c, so the filler plays no part in
                        // whether it is quoted.
                        const bool quoted = special(c) || (length > 1 && special(filler));
                        // The expected form doubles each quote and wraps the whole value: the
                        // one-byte value " becomes four quotes.
                        values.push_back({value, quoted ? '"' + QByteArray(bytes).replace('"', "\"\"") + '"' : bytes,
                                          separator.toStdString() + ": byte " + std::to_string(byte) + " at " +
                                              std::to_string(at) + " of " + std::to_string(length) + " among " +
                                              std::to_string(int(filler))});
                    }
                }
            }
        }
        const QByteArray got = bytesOf([&](TargetBuffer& out) {
            for (const auto& v : values) w.field(out, 0, v.bytes);
        });
        // Values are written with nothing between them, so each expectation is matched by moving
        // an offset through the output. ASSERT stops at the first mismatch so one fault does not
        // flood the log.
        qsizetype at = 0;
        for (const auto& v : values) {
            ASSERT_EQ(got.mid(at, v.expected.size()), v.expected) << v.what;
            at += v.expected.size();
        }
        // Every written byte must be accounted for: nothing may follow the last value.
        EXPECT_EQ(at, got.size());
    }
}

TEST(FieldEncoder, LinesJoinFieldsAndEndByTheChosenLineEnd) {
    struct Case {
        const char* what;
        FormatOptions format;
        QByteArray separator;
        QByteArray expected;
    };
    // Keeps Needed and the NULL text but ends each line with LF alone.
    FormatOptions lf = kNeededNull;
    lf.crlf = false;
    const std::vector<Case> cases{
        {"plain", kPlain, ",", "1,a b,\r\n2,,\r\n"},
        {"plain, long separator", kPlain, "||", "1||a b||\r\n2||||\r\n"},
        {"plain, empty separator", kPlain, "", "1a b\r\n2\r\n"},
        {"needed", kNeeded, ",", "1,a b,\r\n2,\"\",\r\n"},
        {"needed, LF, NULL text", lf, ",", "1,a b,NULL\n2,\"\",NULL\n"},
        {"all, empty separator", kAll, "", "\"1\"\"a b\"\r\n\"2\"\"\"\r\n"},
    };
    for (const auto& c : cases) {
        // A number column followed by two text columns, the last always NULL.
        FieldEncoder w(c.format, c.separator, {kNumber, kText, kText});
        const QByteArray got = bytesOf([&](TargetBuffer& out) {
            w.field(out, 0, "1");
            w.field(out, 1, "a b");
            w.field(out, 2, std::nullopt);
            w.endLine(out);
            // In the second row the empty string is written as "" under Needed, while the NULL
            // beside it stays bare; with an empty separator the fields simply abut.
            w.field(out, 0, "2");
            w.field(out, 1, "");
            w.field(out, 2, std::nullopt);
            w.endLine(out);
        });
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(FieldEncoder, HeaderNamesFollowTheQuotingRuleAfterTheByteOrderMark) {
    struct Case {
        const char* what;
        FormatOptions format;
        QByteArray expected;
    };
    // bom asks for the byte-order mark, which start writes. excel also turns on the guard, so the
    // header name =s comes out as '=s.
    FormatOptions bom = kNeededNull;
    bom.byteOrderMark = true;
    FormatOptions excel = guarded(bom);
    const std::vector<Case> cases{
        {"plain", kPlain, "id,a,b,x\"y,NULL,=s,Zo\xc3\xab\r\n"},
        {"needed", kNeededNull, "id,\"a,b\",\"x\"\"y\",\"NULL\",=s,Zo\xc3\xab\r\n"},
        {"all", kAll, "\"id\",\"a,b\",\"x\"\"y\",\"NULL\",\"=s\",\"Zo\xc3\xab\"\r\n"},
        {"byte-order mark", bom, "\xef\xbb\xbfid,\"a,b\",\"x\"\"y\",\"NULL\",=s,Zo\xc3\xab\r\n"},
        {"guard", excel, "\xef\xbb\xbfid,\"a,b\",\"x\"\"y\",\"NULL\",'=s,Zo\xc3\xab\r\n"},
    };
    // Each name trips one rule: a separator, a quote, the NULL text, a guard trigger, and a
    // non-ASCII name that must come out in UTF-8, ë as C3 AB.
    const QStringList names{"id", "a,b", "x\"y", "NULL", "=s", QStringLiteral("Zoë")};
    for (const auto& c : cases) {
        FieldEncoder w(c.format, ",", std::vector<ColumnKind>(6, kText));
        const QByteArray got = bytesOf([&](TargetBuffer& out) {
            // start goes first so that the byte-order mark, when asked for, precedes the names.
            w.start(out);
            w.header(out, names);
        });
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(FieldEncoder, BinaryValuesLongerThanAnyBeforeAreEncodedWhole) {
    // The encoding buffer is reused: a short value after a long one must
    // not carry the long one's tail.
    FieldEncoder w(binary(BinaryEncoding::Hex), ",", {kBinary});
    // 100000 bytes of 0xAB become 200000 hex digits; the one-byte value that follows must come out
    // as 01 alone.
    const std::string big(100000, '\xab');
    const QByteArray got = bytesOf([&](TargetBuffer& out) {
        w.field(out, 0, big);
        w.endLine(out);
        w.field(out, 0, "\x01");
        w.endLine(out);
    });
    // Replacing each AA pair with AB gives ABAB…, the uppercase hex of the long value, then 01 for
    // the short one.
    EXPECT_EQ(got, QByteArray(200000, 'A').replace("AA", "AB") + "\r\n01\r\n");
}

TEST(FieldEncoder, CountsUnquotedValuesThatAReaderWouldMisread) {
    // Without quotes, a value holding the whole separator, a double quote,
    // CR or LF, as written, cannot be read back; the bytes stay as they were.
    const std::optional<std::string_view> null;
    // Hex with no quoting. The digits never hold a quote, CR or LF, so only a separator made of
    // hex digits, such as D0, makes such a value ambiguous.
    const FormatOptions hex = binary(BinaryEncoding::Hex, Quoting::None);
    struct Case {
        const char* what;
        FormatOptions format;
        QByteArray separator;
        ColumnKind kind;
        std::optional<std::string_view> value;
        QByteArray expected;
        long long counted;
    };
    // A value is counted only when it holds the whole separator, a quote, CR or LF, and is left
    // unquoted. A lone byte of a longer separator does no harm: with || the value a|b| is not
    // counted, but ab|| is. The written bytes are what is judged, so under the guard =x becomes
    // '=x, which holds the separator '=. A NULL text such as a,b is never counted.
    const std::vector<Case> cases{
        {"ordinary", kPlain, ",", kText, "Ann", "Ann\r\n", 0},
        {"separator inside", kPlain, ",", kText, "a,b", "a,b\r\n", 1},
        {"separator first", kPlain, ",", kText, ",a", ",a\r\n", 1},
        {"separator last, long", kPlain, ";", kText, "0123456789abcdefghij;", "0123456789abcdefghij;\r\n", 1},
        {"quote", kPlain, ",", kText, "say \"hi\"", "say \"hi\"\r\n", 1},
        {"CR", kPlain, ",", kText, "a\rb", "a\rb\r\n", 1},
        {"LF", kPlain, ",", kText, "a\nb", "a\nb\r\n", 1},
        {"NULL", kPlain, ",", kText, null, "\r\n", 0},
        {"empty", kPlain, ",", kText, "", "\r\n", 0},
        {"two bytes, whole", kPlain, "||", kText, "ab||", "ab||\r\n", 1},
        {"two bytes, first byte only", kPlain, "||", kText, "a|b|", "a|b|\r\n", 0},
        {"three bytes, two of them", kPlain, "~|~", kText, "~|x~|", "~|x~|\r\n", 0},
        {"three bytes, whole at 18", kPlain, "~|~", kText, "~~~~~~~~~~~~~~~~~~|~~", "~~~~~~~~~~~~~~~~~~|~~\r\n", 1},
        {"UTF-8 separator, lead byte only", kPlain, "\xe2\x86\x92", kText, "\xe2\x86\x90", "\xe2\x86\x90\r\n", 0},
        {"empty separator, quote", kPlain, "", kText, "a\"", "a\"\r\n", 1},
        {"raw binary, CR LF", kPlain, ",", kBinary, sv("\x00\x0d\x0a", 3), QByteArray("\x00\r\n\r\n", 5), 1},
        {"raw binary, nothing", kPlain, ",", kBinary, sv("\x00\xff", 2), QByteArray("\x00\xff\r\n", 4), 0},
        {"hex: CR LF quote as digits", hex, ",", kBinary, "\r\n\"", "0D0A22\r\n", 0},
        {"hex: separator among the digits", hex, "D0", kBinary, "\r\n", "0D0A\r\n", 1},
        {"base64: separator among the digits", binary(BinaryEncoding::Base64, Quoting::None), "+", kBinary, "\xfb",
         "+w==\r\n", 1},
        {"NULL text, NULL", options(Quoting::None, "a,b"), ",", kText, null, "a,b\r\n", 0},
        {"NULL text, separator inside", options(Quoting::None, "NULL"), ",", kText, "a,b", "a,b\r\n", 1},
        {"guard, separator inside", guarded(kPlain), ",", kText, "=a,b", "'=a,b\r\n", 1},
        {"guard starts the separator", guarded(kPlain), "'=", kText, "=x", "'=x\r\n", 1},
        {"quoted", kNeeded, ",", kText, "a,\"", "\"a,\"\"\"\r\n", 0},
    };
    for (const auto& c : cases) {
        // Each case has its own encoder, so ambiguousValues starts from zero.
        FieldEncoder w(c.format, c.separator, {c.kind});
        EXPECT_EQ(bytesOf([&](TargetBuffer& out) {
                      w.field(out, 0, c.value);
                      w.endLine(out);
                  }),
                  c.expected)
            << c.what;
        EXPECT_EQ(w.ambiguousValues(), c.counted) << c.what;
    }
    // Header names are no values.
    FieldEncoder w(kPlain, ",", {kText});
    bytesOf([&](TargetBuffer& out) { w.header(out, {QStringLiteral("a,b")}); });
    EXPECT_EQ(w.ambiguousValues(), 0);
}

TEST(FieldEncoder, PlainValuesAreCopiedWholeAndCountedWhereverTheBytesStand) {
    // Every length to past four blocks, with a special byte, the separator's
    // first byte or the whole separator at every place; enough of them to
    // meet the buffer's end; then values larger than the buffer.
    for (const std::string sep : {",", "||", "~|~"}) {
        std::vector<std::string> values;
        // Each piece (quote, CR, LF, the separator's first byte, the whole separator, or a
        // harmless x) is put at every position where it fits, in every length from 0 to 70.
        for (const char filler : {'a', '\x80', '\0'})
            for (std::size_t length = 0; length <= 70; ++length)
                for (const std::string& inserted : {std::string("\""), std::string("\r"), std::string("\n"),
                                                    sep.substr(0, 1), sep, std::string("x")})
                    for (std::size_t at = 0; at + inserted.size() <= length; ++at)
                        values.push_back(std::string(length, filler).replace(at, inserted.size(), inserted));
        // Repeating the list until it is three times as long shifts where each value falls
        // relative to the output buffer's end.
        const std::vector<std::string> once = values;
        while (values.size() < 3 * once.size()) values.insert(values.end(), once.begin(), once.end());
        // Values longer than a whole output buffer. The second ends with the separator, so a match
        // in its final bytes must still be counted.
        values.emplace_back(exporter::OutputBuffer::kBufferSize + 17, 'b');
        values.emplace_back(exporter::OutputBuffer::kBufferSize + 1, 'b');
        values.back() += sep;
        // With kPlain nothing is quoted, so the output must be exactly the values joined together.
        FieldEncoder w(kPlain, QByteArray::fromStdString(sep), {kText});
        std::string expected;
        long long counted = 0;
        const QByteArray got = bytesOf([&](TargetBuffer& out) {
            for (const auto& v : values) {
                w.field(out, 0, v);
                expected += v;
                // The reference count: the bool adds 1 when the value holds a quote, CR, LF or the
                // whole separator.
                counted += v.find_first_of("\"\r\n") != std::string::npos || v.find(sep) != std::string::npos;
            }
        });
        EXPECT_TRUE(got == QByteArray::fromStdString(expected)) << sep;  // megabytes: not worth printing
        EXPECT_EQ(w.ambiguousValues(), counted) << sep;
    }
}
