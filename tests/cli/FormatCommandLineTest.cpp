#include "cli/FormatCommandLine.h"
#include "support/QtPrinters.h"

#include <QCommandLineParser>
#include <gtest/gtest.h>

using exporter::BinaryEncoding;
using exporter::FormatOptions;
using exporter::Quoting;

namespace {

struct Read {
    bool ok = false;
    FormatOptions format;
    bool loadData = false;
    QString error;
};

Read read(QStringList args) {
    QCommandLineParser p;
    p.addOptions(cli::formatCommandLineOptions());
    args.prepend(QStringLiteral("stavrix-export"));
    Read r;
    if (!p.parse(args)) {
        r.error = p.errorText();
        return r;
    }
    r.ok = cli::readFormatOptions(p, r.format, r.loadData, r.error);
    return r;
}

FormatOptions make(Quoting q, QByteArray null, bool crlf, bool bom, BinaryEncoding b, bool guard) {
    FormatOptions f;
    f.quoting = q;
    f.nullText = std::move(null);
    f.crlf = crlf;
    f.byteOrderMark = bom;
    f.binary = b;
    f.formulaGuard = guard;
    return f;
}

bool same(const FormatOptions& a, const FormatOptions& b) {
    return a.quoting == b.quoting && a.nullText == b.nullText && a.crlf == b.crlf &&
           a.byteOrderMark == b.byteOrderMark && a.binary == b.binary && a.formulaGuard == b.formulaGuard;
}

}  // namespace

TEST(FormatCommandLine, PresetsComeFirstAndOptionsOverrideThem) {
    using B = BinaryEncoding;
    using Q = Quoting;
    struct Case {
        QStringList args;
        FormatOptions expected;
    };
    const std::vector<Case> cases{
        {{}, FormatOptions()},
        {{"--format", "csv"}, make(Q::Needed, "", true, false, B::Raw, false)},
        {{"--format", "excel"}, make(Q::Needed, "", true, true, B::Raw, true)},
        {{"--quote", "none", "--format", "excel"}, make(Q::None, "", true, true, B::Raw, true)},
        {{"--format", "csv", "--quote", "all"}, make(Q::All, "", true, false, B::Raw, false)},
        {{"--quote", "needed", "--null", "NULL", "--binary", "hex"}, make(Q::Needed, "NULL", true, false, B::Hex, false)},
        {{"--null", "", "--lf", "--bom", "--binary", "base64", "--formula-guard"},
         make(Q::None, "", false, true, B::Base64, true)},
        {{"--null", QStringLiteral("∅"), "--binary", "raw"}, make(Q::None, "\xe2\x88\x85", true, false, B::Raw, false)},
    };
    for (const auto& c : cases) {
        const Read r = read(c.args);
        ASSERT_TRUE(r.ok) << c.args.join(' ').toStdString() << ": " << r.error.toStdString();
        EXPECT_TRUE(same(r.format, c.expected)) << c.args.join(' ').toStdString();
        EXPECT_FALSE(r.loadData);
    }
    EXPECT_TRUE(read({}).format.isPlain());
    EXPECT_TRUE(read({"--load-data", "--format", "csv"}).loadData);
}

TEST(FormatCommandLine, EnumeratedValuesIgnoreCaseAsTheLinkOptionsDo) {
    using Q = exporter::Quoting;
    using B = exporter::BinaryEncoding;
    EXPECT_EQ(read({"--quote", "NEEDED"}).format.quoting, Q::Needed);
    EXPECT_EQ(read({"--quote", "All"}).format.quoting, Q::All);
    EXPECT_EQ(read({"--binary", "HEX"}).format.binary, B::Hex);
    EXPECT_TRUE(read({"--format", "Excel"}).format.formulaGuard);
    EXPECT_TRUE(read({"--format", "CSV"}).ok);
}

TEST(FormatCommandLine, BadValuesAreUsageErrorsNamingTheChoices) {
    const std::vector<std::pair<QStringList, QString>> cases{
        {{"--format", "tsv"}, "Unknown --format value \"tsv\": use csv or excel."},
        {{"--quote", "some"}, "Unknown --quote value \"some\": use none, needed or all."},
        {{"--binary", "octal"}, "Unknown --binary value \"octal\": use raw, hex or base64."},
        {{"--binary", ""}, "Unknown --binary value \"\": use raw, hex or base64."},
    };
    for (const auto& [args, message] : cases) {
        const Read r = read(args);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, message);
    }
}
