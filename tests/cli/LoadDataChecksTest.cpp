/*
 * Tests the two checks made for --load-data on an export request: loadDataRefusal returns the
 * reason the output could not be loaded back at all, or an empty string, and loadDataLosses lists
 * what would come back changed. Each case starts from roundTrip(), which the "exact" case shows
 * has no losses. It changes one thing and compares the result in full, wording and order included.
 */
#include "cli/LoadDataChecks.h"
#include "support/LoadDataRequests.h"
#include "support/QtPrinters.h"

#include <functional>
#include <gtest/gtest.h>

using exporter::BinaryEncoding;
using exporter::ExportRequest;
using exporter::Quoting;
using exporter::ResultColumns;

TEST(LoadDataChecks, RefusesFilesItCannotReadBack) {
    struct Case {
        QString separator;
        QString path;
        QString expected;
    };
    // One message covers a double quote, CR or LF anywhere in the separator, e.g. ";\r", where the
    // CR is second.
    const QString quotes = QStringLiteral("--load-data needs a separator without double quotes, CR or LF.");
    const std::vector<Case> cases{
        {",", "/tmp/x.csv", QString()},
        {"", "/tmp/x.csv", "--load-data needs a separator; with an empty one the fields of a line cannot be told apart."},
        {"\"", "/tmp/x.csv", quotes},
        {";\r", "/tmp/x.csv", quotes},
        {"\n", "/tmp/x.csv", quotes},
        {",", "-", "--load-data needs an output file; standard output cannot be loaded back."},
        {",", "s3://lake/x.csv", "--load-data needs a local output file; LOAD DATA cannot read an object in a bucket."},
    };
    for (const auto& c : cases) {
        // A new request each case, so no change carries over to the next.
        ExportRequest r = roundTrip();
        r.separator = c.separator;
        // Only the first item's path is set; "-" stands for standard output.
        r.items.front().outputPath = c.path;
        EXPECT_EQ(cli::loadDataRefusal(r), c.expected) << c.separator.toStdString();
    }
}

TEST(LoadDataChecks, NamesWhatTheChosenOptionsWouldNotBringBack) {
    const QString unquoted = QStringLiteral(
        "Without quotes (--quote needed or all), a value that holds the separator, a double quote, CR or LF does not "
        "come back as it was.");
    const QString empty = QStringLiteral(
        "Only the NULL text NULL (--null NULL) is read back as NULL; NULL values would come back as the text \"\", or "
        "fail to load into columns that cannot hold it.");
    struct Case {
        const char* what;
        // A function, so each case can edit any field of the request or none.
        std::function<void(ExportRequest&)> change;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"exact", [](ExportRequest&) {}, {}},
        {"quoting all, raw binary, base64, LF, BOM with header",
         [](ExportRequest& r) {
             // These four changes together must still lose nothing.
             r.format.quoting = Quoting::All;
             r.format.binary = BinaryEncoding::Raw;
             r.format.crlf = false;
             r.format.byteOrderMark = true;
         },
         {}},
        {"plain", [](ExportRequest& r) { r.format = exporter::FormatOptions(); }, {unquoted, empty}},
        {"other NULL text", [](ExportRequest& r) { r.format.nullText = "\\N"; },
         {"Only the NULL text NULL (--null NULL) is read back as NULL; NULL values would come back as the text "
          "\"\\N\", or fail to load into columns that cannot hold it."}},
        {"lower-case null", [](ExportRequest& r) { r.format.nullText = "null"; },
         {"Only the NULL text NULL (--null NULL) is read back as NULL; NULL values would come back as the text "
          "\"null\", or fail to load into columns that cannot hold it."}},
        {"separator inside NULL", [](ExportRequest& r) { r.separator = QStringLiteral("L"); },
         {"The separator is part of the NULL text NULL, so NULL values split their line."}},
        {"separator beyond ASCII", [](ExportRequest& r) { r.separator = QStringLiteral(" → "); },
         {"The server does not fully support separators beyond ASCII in LOAD DATA (it warns so); the load may not be "
          "exact."}},
        {"guard", [](ExportRequest& r) { r.format.formulaGuard = true; },
         {"With --formula-guard, text values that begin with =, +, -, @, TAB or CR come back with a leading '."}},
        {"BOM without header",
         [](ExportRequest& r) {
             r.format.byteOrderMark = true;
             // The mark is then read as part of the first value, so this is its own loss.
             r.headerLine = false;
         },
         {"Without the header line, the byte-order mark becomes part of the first value."}},
    };
    for (const auto& c : cases) {
        ExportRequest r = roundTrip();
        c.change(r);
        EXPECT_EQ(cli::loadDataLosses(r, kColumns), c.expected) << c.what;
    }
    ResultColumns floats = kColumns;
    // The FLOAT columns' names appear in the message as a comma-separated list, "f, g".
    floats.floatColumns = QStringList{"f", "g"};
    EXPECT_EQ(cli::loadDataLosses(roundTrip(), floats),
              QStringList{"The server writes FLOAT values with six significant digits, so values of f, g that need "
                          "more come back rounded."});
}
