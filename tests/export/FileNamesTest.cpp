/*
 * Checks how the export names its files: how a template and a table name become one file name,
 * when a set of tables is refused because two would share a file, where part and shard numbers go
 * in a path, and how Hive partition folders are escaped. Each test runs fileNameFor, tableFiles,
 * nameTemplateError, numberedPath, partText, shardText or hiveFolder over a table of cases and
 * compares exact strings. Long names are measured against NAME_MAX, with 15 bytes kept for a
 * temporary name beside the file.
 */
#include "core/Failure.h"
#include "export/engine/FileNames.h"
#include "export/engine/HivePaths.h"
#include "support/QtPrinters.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

#include <climits>

using exporter::fileNameFor;
using exporter::tableFiles;

namespace {

// Lower-case hex of the SHA-1 of the text's UTF-8 bytes. The tests take its first eight digits,
// which the naming adds after "~" to a name that was shortened or that clashes with another name
// when case does not count.
QString sha1(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

}  // namespace

TEST(FileNames, NamesThatCannotBeFilesAreEncodedApart) {
    // With NAME_MAX at 255 the limit is 240 bytes, so a 300-character name must be cut and given a
    // hash suffix.
    const QString longName(300, QLatin1Char('x'));
    const QString longUtf8 = QString(118, QChar(0x00E6));  // "æ", two bytes each
    // Expected names under the template "{table}.txt". The characters shown, "%" included, are
    // escaped as "%" and two upper-case hex digits. A leading dot is escaped, so no name is hidden
    // and none is "." or "..". Other text, non-ASCII included, stays as it is. The last row keeps
    // NAME_MAX - 28 x's, so that with "~", eight hash digits and ".txt" (9 + 4 bytes) the name is
    // exactly NAME_MAX - 15 bytes.
    const struct {
        QString table;
        QString file;
    } cases[] = {
        {"orders", "orders.txt"},
        {"a/b", "a%2Fb.txt"},
        {"a%2Fb", "a%252Fb.txt"},  // "%" is encoded too, so the two stay apart
        {".hidden", "%2Ehidden.txt"},
        {".", "%2E.txt"},
        {"..", "%2E..txt"},
        {"a.b", "a.b.txt"},
        {"tab\there", "tab%09here.txt"},
        {QStringLiteral("nul\x7f"), "nul%7F.txt"},
        {"new\nline", "new%0Aline.txt"},
        {QStringLiteral("Ærø 🙂"), QStringLiteral("Ærø 🙂.txt")},
        // The file system's limit, less room for the temporary name beside it.
        {longName, QString(NAME_MAX - 15 - 4 - 9, QLatin1Char('x')) + "~" + sha1(longName).left(8) + ".txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table.toStdString());
        // The database name "shop" is passed, but this template does not use it.
        EXPECT_EQ(fileNameFor(QStringLiteral("{table}.txt"), QStringLiteral("shop"), c.table), c.file);
    }
    // Cut short at a whole character, never half a "%XX".
    const QString cut = fileNameFor(QStringLiteral("{table}.txt"), QString(), longUtf8 + "/");
    // 118 two-byte characters and "%2F" make a stem of 239 bytes, too long once ".txt" is added.
    // With NAME_MAX 255 the limit is 240, leaving 227 bytes before "~", the hash and ".txt". So
    // 113 characters (226 bytes) fit and a 114th would not.
    EXPECT_LE(cut.toUtf8().size(), NAME_MAX - 15);
    EXPECT_EQ(cut.left(cut.indexOf(QLatin1Char('~'))), QString(113, QChar(0x00E6)));
    // A hundred "/" escape to 300 bytes of "%2F". The cut must fall between escapes, so "~" sits
    // at a multiple of three.
    const QString escapes = fileNameFor(QStringLiteral("{table}.txt"), QString(), QString(100, QLatin1Char('/')));
    EXPECT_TRUE(escapes.startsWith(QStringLiteral("%2F%2F"))) << escapes.toStdString();
    EXPECT_EQ(escapes.indexOf(QLatin1Char('~')) % 3, 0) << escapes.toStdString();

    // {database} is escaped by the same rule as {table}.
    EXPECT_EQ(fileNameFor(QStringLiteral("{database}-{table}.csv"), QStringLiteral("my/db"), QStringLiteral("t")),
              QStringLiteral("my%2Fdb-t.csv"));
}

TEST(FileNames, EveryTableGetsItsOwnFileOrTheTemplateIsRefused) {
    // A case with no files expects a refusal. Its error is compared only when the case gives one,
    // so the over-long template is refused whatever its message says.
    const struct {
        QString nameTemplate;
        QStringList tables;
        QStringList files;  // empty: refused
        QString error;
    } cases[] = {
        {"{table}.txt", {"a", "b"}, {"out/a.txt", "out/b.txt"}, ""},
        // Apart by their bytes, one file where case does not count: both hashed.
        {"{table}.txt",
         {"A", "a", "b"},
         {"out/A~" + sha1("A").left(8) + ".txt", "out/a~" + sha1("a").left(8) + ".txt", "out/b.txt"},
         ""},
        {"export.txt", {"a", "b"}, {}, "the tables \"a\" and \"b\" would both be written to \"export.txt\"; put {table} in the name."},
        {"{database}.txt", {"a", "b"}, {}, "the tables \"a\" and \"b\" would both be written to \"shop.txt\"; put {table} in the name."},
        {"{table}" + QString(250, QLatin1Char('x')), {"a"}, {}, ""},
        {"..", {"a"}, {}, "the file name \"..\" for table \"a\" cannot be a file's name."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nameTemplate.toStdString());
        QStringList paths;
        QString error;
        // Paths are the folder "out" joined with "/". The database is "shop", which is the name
        // the {database} case shows in its message.
        const bool ok = tableFiles(QStringLiteral("out"), c.nameTemplate, QStringLiteral("shop"), c.tables, paths, error);
        EXPECT_EQ(ok, !c.files.isEmpty()) << error.toStdString();
        if (ok) {
            EXPECT_EQ(paths, c.files);
        } else if (!c.error.isEmpty()) {
            EXPECT_EQ(error, c.error);
        }
    }

    // nameTemplateError checks a template alone, before any table is known. An empty result means
    // the template is accepted, and a folder in the template is refused.
    const struct {
        const char* nameTemplate;
        const char* error;
    } templates[] = {
        {"{table}.txt", ""},
        {"{database}_{table}.csv", ""},
        {"", "the file name is empty."},
        {"{schema}.txt", "unknown placeholder \"{schema}\"; use {table}, {database}, {part} and {shard}."},
        {"{table.txt", "a \"{\" is not closed; the placeholders are {table}, {database}, {part} and {shard}."},
        {"out/{table}.txt", "it names a file, not a folder: give the folder apart."},
    };
    for (const auto& t : templates)
        EXPECT_EQ(exporter::nameTemplateError(QString::fromUtf8(t.nameTemplate)), QString::fromUtf8(t.error))
            << t.nameTemplate;
}

TEST(FileNames, PartsAndShardsGoBeforeTheEnding) {
    using exporter::numberedPath;
    // When the path holds the placeholder, the value replaces each occurrence. Otherwise, as the
    // cases show, it goes before the first recognised ending of the last path segment, in any
    // letter case. It goes at the end when the name has no such ending, as with "dump.data", or is
    // only an ending, as with ".sql".
    const struct {
        const char* path;
        const char* placeholder;
        const char* value;
        const char* expected;
    } cases[] = {
        {"out/bench.txt", "{part}", "0001", "out/bench.0001.txt"},
        {"bench.csv.gz", "{part}", "0012", "bench.0012.csv.gz"},
        {"Bench.JSONL.ZST", "{part}", "0002", "Bench.0002.JSONL.ZST"},
        {"dump", "{part}", "0003", "dump.0003"},
        {"a.b/dump.data", "{part}", "0003", "a.b/dump.data.0003"},
        {"t.{part}.of.{part}.sql", "{part}", "0004", "t.0004.of.0004.sql"},
        {"t.xlsx", "{shard}", "2-of-3", "t.2-of-3.xlsx"},
        {".sql", "{part}", "0001", ".sql.0001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberedPath(QString::fromUtf8(c.path), QString::fromUtf8(c.placeholder), QString::fromUtf8(c.value)),
                  QString::fromUtf8(c.expected))
            << c.path;
    // partText pads to four digits and leaves wider numbers whole.
    EXPECT_EQ(exporter::partText(7), QStringLiteral("0007"));
    EXPECT_EQ(exporter::partText(12345), QStringLiteral("12345"));
    // shardText pads the index to the width of the count, so 3 of 16 gives "03".
    EXPECT_EQ(exporter::shardText(3, 16), QStringLiteral("03-of-16"));
    // All four placeholders in one template are accepted together.
    EXPECT_EQ(exporter::nameTemplateError(QStringLiteral("{table}.{part}.{shard}.csv")), QString());
}

// A partition's folder as Hive names it: each character Hive escapes (and
// every control character, DEL, bytes that are no UTF-8) as "%" and upper
// case hex, the rest as it is; NULL and the empty text as the default
// partition; the column's name escaped too.
TEST(FileNames, PartitionFoldersAreEscapedAsHiveEscapesThem) {
    struct Case {
        QByteArray value;
        const char* folder;
    };
    // Runs of bytes that are not valid UTF-8 are escaped byte by byte, while well-formed multibyte
    // characters are kept. "." and ".." stay as they are, and "%" itself is escaped.
    const Case cases[] = {
        {"2024-06-01", "c=2024-06-01"},
        {"-17", "c=-17"},
        {"a/b", "c=a%2Fb"},
        {"k=v", "c=k%3Dv"},
        {"..", "c=.."},
        {".", "c=."},
        {"50% off", "c=50%25 off"},
        {"\"#'*:?\\{[]^", "c=%22%23%27%2A%3A%3F%5C%7B%5B%5D%5E"},
        {"}~!@$&()+,;<>|`", "c=}~!@$&()+,;<>|`"},
        {QByteArray("\x00\x01\t\n\x1f\x7f", 6), "c=%00%01%09%0A%1F%7F"},
        {"Zo\xc3\xab \xe2\x98\x83", "c=Zo\xc3\xab \xe2\x98\x83"},
        {"Zo\xeb/", "c=Zo%EB%2F"},
        {"\xed\xa0\x80", "c=%ED%A0%80"},
        {"\xc0\xaf", "c=%C0%AF"},
        {"\xf0\x9f\x98", "c=%F0%9F%98"},
        {"\xf0\x9f\x98\x80", "c=\xf0\x9f\x98\x80"},
        {"", "c=__HIVE_DEFAULT_PARTITION__"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exporter::hiveFolder(QStringLiteral("c"), c.value.constData(), c.value.size()),
                  QString::fromUtf8(c.folder))
            << c.folder;
    // A null pointer stands for NULL and also gives the default partition.
    EXPECT_EQ(exporter::hiveFolder(QStringLiteral("c"), nullptr, 0), QStringLiteral("c=__HIVE_DEFAULT_PARTITION__"));
    // The column name is escaped by the same rule as the value.
    EXPECT_EQ(exporter::hiveFolder(QStringLiteral("a=b/c"), "1", 1), QStringLiteral("a%3Db%2Fc=1"));
    // "c=" plus 253 bytes is 255, the longest folder name accepted.
    const QByteArray longest(253, 'x');
    EXPECT_EQ(exporter::hiveFolder(QStringLiteral("c"), longest.constData(), longest.size()).size(), 255);
    try {
        // The "/" escapes to three bytes, 258 in all, so hiveFolder is expected to throw
        // core::Failure with both lengths in its message.
        const QByteArray tooLong = longest + "/";
        exporter::hiveFolder(QStringLiteral("c"), tooLong.constData(), tooLong.size());
        // Reached only when no exception was thrown.
        ADD_FAILURE() << "a name longer than a folder's was made";
    } catch (const core::Failure& f) {
        EXPECT_EQ(f.description(), QStringLiteral("A value of the partition column \"c\" is too long for a folder's "
                                                  "name (258 bytes once escaped, at most 255)."));
    }
}
