/*
 * Checks that exporter::loadDataStatement turns an export request into a LOAD DATA LOCAL INFILE
 * statement that reads back the file those same options write. Each case starts from roundTrip(),
 * changes a few options and compares the whole statement text. A second test checks that a
 * relative output path is made absolute.
 */
#include "export/engine/LoadData.h"
#include "support/LoadDataRequests.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

using exporter::BinaryEncoding;
using exporter::ColumnKind;
using exporter::ExportRequest;
using exporter::Quoting;
using exporter::ResultColumns;

TEST(LoadData, StatementReadsTheFileTheOptionsWrite) {
    // what labels a failing case, change edits the request, and expected is the full statement
    // text.
    struct Case {
        const char* what;
        std::function<void(ExportRequest&)> change;
        QString expected;
    };
    // The quote in the path is doubled inside the SQL literal, as in it''s.
    const QString path = QStringLiteral("LOAD DATA LOCAL INFILE '/data/it''s here/orders.csv' INTO TABLE `orders` "
                                        "CHARACTER SET utf8mb4\n");
    // An empty ESCAPED BY makes the server load backslashes in the file as they stand.
    const QString fields = QStringLiteral("  FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"' ESCAPED BY ''\n");
    // Line endings are written as hex bytes; CRLF is the starting request's choice.
    const QString crlf = QStringLiteral("  LINES TERMINATED BY X'0D0A'\n");
    const std::vector<Case> cases{
        {"hex", [](ExportRequest&) {},
         path + fields + crlf +
             "  IGNORE 1 LINES\n  (`id`, `note`, @c3, `we``ird`, @c5)\n  SET `pic` = UNHEX(@c3), `raw` = UNHEX(@c5);"},
        {"base64, LF, no header",
         [](ExportRequest& r) {
             // Base64 swaps UNHEX for FROM_BASE64 on the columns read through @c3 and @c5, and no
             // header line drops IGNORE 1 LINES.
             r.format.binary = BinaryEncoding::Base64;
             r.format.crlf = false;
             r.headerLine = false;
         },
         path + fields + "  LINES TERMINATED BY X'0A'\n" +
             "  (`id`, `note`, @c3, `we``ird`, @c5)\n  SET `pic` = FROM_BASE64(@c3), `raw` = FROM_BASE64(@c5);"},
        {"raw binary, tab separator",
         [](ExportRequest& r) {
             // Raw binary loads pic and raw straight into their columns, with no user variables or
             // SET; the tab goes as X'09'.
             r.format.binary = BinaryEncoding::Raw;
             r.separator = QStringLiteral("\t");
         },
         path + "  FIELDS TERMINATED BY X'09' OPTIONALLY ENCLOSED BY '\"' ESCAPED BY ''\n" + crlf +
             "  IGNORE 1 LINES\n  (`id`, `note`, `pic`, `we``ird`, `raw`);"},
        {"separators that are no plain literal",
         [](ExportRequest& r) {
             r.format.binary = BinaryEncoding::Raw;
             // A separator holding a quote, a backslash and a non-ASCII character goes as the hex
             // of its UTF-8 bytes, not as a quoted literal.
             r.separator = QStringLiteral("'\\ →");
         },
         path + "  FIELDS TERMINATED BY X'275C20E28692' OPTIONALLY ENCLOSED BY '\"' ESCAPED BY ''\n" + crlf +
             "  IGNORE 1 LINES\n  (`id`, `note`, `pic`, `we``ird`, `raw`);"},
        {"plain printable separator",
         [](ExportRequest& r) {
             r.format.binary = BinaryEncoding::Raw;
             r.separator = QStringLiteral(" || ");
             // A printable separator stays a quoted literal; the backtick in the table name and
             // the backslash in the path are each doubled.
             r.items.front() = {exporter::TableSource{QStringLiteral("t`x"), {}, {}}, QStringLiteral("/a\\b")};
         },
         "LOAD DATA LOCAL INFILE '/a\\\\b' INTO TABLE `t``x` CHARACTER SET utf8mb4\n"
         "  FIELDS TERMINATED BY ' || ' OPTIONALLY ENCLOSED BY '\"' ESCAPED BY ''\n" +
             crlf + "  IGNORE 1 LINES\n  (`id`, `note`, `pic`, `we``ird`, `raw`);"},
    };
    for (const auto& c : cases) {
        // Each case builds a fresh request, so one case's changes never reach the next.
        ExportRequest r = roundTrip();
        c.change(r);
        EXPECT_EQ(exporter::loadDataStatement(r, kColumns), c.expected) << c.what;
    }
}

TEST(LoadData, RelativeOutputPathBecomesAbsolute) {
    ExportRequest r = roundTrip();
    r.items.front().outputPath = QStringLiteral("out.csv");
    const QString sql = exporter::loadDataStatement(r, kColumns);
    // The expected prefix uses the test's current directory, so the check holds only while that
    // directory stays the same between the call and the comparison.
    EXPECT_TRUE(sql.startsWith(QStringLiteral("LOAD DATA LOCAL INFILE '") + QDir::currentPath() + "/out.csv' "))
        << sql.toStdString();
}
