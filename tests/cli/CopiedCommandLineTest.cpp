/*
 * Checks cli::commandLineFor, which spells an ExportRequest as a stavrix-export command line, and
 * cli::shellQuote, which quotes each word. Quoting is judged by a real shell: shellWords runs
 * /bin/sh on the line and splits its NUL-separated output back into words. The round-trip test
 * sends each generated line through shellWords and cli::parseExportCommandLine, then compares the
 * parsed request with the original field group by field group through differences(). It also
 * checks that every option the table marks for copying appears in some generated line.
 * tableRequest is the shared starting request, with a spaced table name and awkward column names.
 */
#include "cli/CommandLine.h"
#include "cli/CopiedCommandLine.h"
#include "core/Defaults.h"
#include "core/Failure.h"
#include "platform/Settings.h"
#include "export/formats/FileTypes.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// What the shell makes of a command line's words after the program.
QStringList shellWords(const QString& line) {
    QProcess sh;
    // Everything up to the first space is dropped as the program name. With no space, indexOf
    // gives -1, so the whole line is kept. printf then ends each word with a NUL, so spaces and
    // newlines inside words survive the split.
    sh.start(QStringLiteral("/bin/sh"), {"-c", "printf '%s\\0' " + line.mid(line.indexOf(' ') + 1)});
    sh.waitForFinished();
    QStringList words = QString::fromUtf8(sh.readAllStandardOutput()).split(QChar(0));
    // The output ends with a NUL, so split leaves one empty piece at the end. Removing only that
    // piece keeps real empty words: "a\0\0" splits into {"a", "", ""} and becomes {"a", ""}.
    words.removeLast();
    return words;
}

// The table name holds a space. Its columns hold an apostrophe and a leading dash, which test
// quoting and the --column=-x form. The output path holds a space, and the password is set so
// tests can check its value never shows.
exporter::ExportRequest tableRequest() {
    exporter::ExportRequest r;
    r.connection.server = QStringLiteral("db.example");
    r.connection.port = QStringLiteral("3307");
    r.connection.user = QStringLiteral("ann");
    r.connection.password = QStringLiteral("secret");
    r.connection.database = QStringLiteral("shop");
    r.items.push_back({exporter::TableSource{"order lines", {"id", "it's", "-x"}, {}}, "/tmp/my file.txt"});
    r.separator = QStringLiteral(";");
    return r;
}

}  // namespace

TEST(CopiedCommandLine, OtherFileTypesTakeTheirOwnOptionsAndNoneOfText) {
    exporter::ExportRequest r = tableRequest();
    // With no password, no -p appears. Compare the wizard case below, where a password gives a
    // bare -p.
    r.connection.password.clear();
    // A connect timeout of 15 produces no --connect-timeout in the expected line.
    r.connection.connectTimeout = 15;
    r.items.front().outputPath = QStringLiteral("/tmp/o.jsonl.gz");
    r.headerLine = false;  // left as it was on the page; JSON Lines has no header line to leave out
    r.format.quoting = exporter::Quoting::Needed;  // likewise
    r.format.type = exporter::fileTypeForWord(QStringLiteral("jsonl"));
    r.format.compression = exporter::Compression::Gzip;
    // JSON Lines takes no separator, header or quoting option, so the settings above spell
    // nothing. The whole-file compression is its own option.
    EXPECT_EQ(cli::commandLineFor(r),
              QStringLiteral("stavrix-export --server db.example --port 3307 --user ann --database shop "
                             "--table 'order lines' --column id --column 'it'\\''s' --column=-x "
                             "--output /tmp/o.jsonl.gz --format jsonl --output-compression gzip"));
    r.items.front().outputPath = QStringLiteral("/tmp/o.xlsx");
    r.format.type = exporter::fileTypeForWord(QStringLiteral("xlsx"));
    r.format.compression = exporter::Compression::None;
    r.format.binary = exporter::BinaryEncoding::Hex;
    // The workbook does take a header choice, so --no-header comes back, along with --binary hex.
    EXPECT_TRUE(cli::commandLineFor(r).endsWith(QStringLiteral("--output /tmp/o.xlsx --format xlsx --no-header --binary hex")))
        << cli::commandLineFor(r).toStdString();
    // Only the type changes; the output path still ends in .xlsx. --no-header drops out because
    // sql does not take it, and the zstd level is written after a colon.
    r.format.type = exporter::fileTypeForWord(QStringLiteral("sql"));
    r.format.sqlTable = QStringLiteral("copy");
    r.format.rowsPerStatement = 50;
    r.format.compression = exporter::Compression::Zstd;
    r.format.compressionLevel = 19;
    EXPECT_TRUE(cli::commandLineFor(r).endsWith(QStringLiteral(
        "--format sql --into copy --rows-per-statement 50 --binary hex --output-compression zstd:19")))
        << cli::commandLineFor(r).toStdString();
    // Parquet: its pages' codec, only where it is not zstd at its default level.
    r = tableRequest();
    r.connection.connectTimeout = 15;
    r.items.front().outputPath = QStringLiteral("/tmp/o.parquet");
    r.format.type = exporter::fileTypeForWord(QStringLiteral("parquet"));
    // Parquet's default page codec adds no --output-compression.
    EXPECT_TRUE(cli::commandLineFor(r).endsWith(QStringLiteral("--output /tmp/o.parquet --format parquet")))
        << cli::commandLineFor(r).toStdString();
    // Codecs given level 0 here print their bare name. A level is written after a colon.
    for (const auto& [codec, level, words] :
         {std::tuple{exporter::ColumnCompression::None, 0, "none"}, {exporter::ColumnCompression::Snappy, 0, "snappy"},
          {exporter::ColumnCompression::Gzip, 9, "gzip:9"}, {exporter::ColumnCompression::Zstd, 19, "zstd:19"}}) {
        r.format.columnCompression = codec;
        r.format.columnCompressionLevel = level;
        EXPECT_TRUE(cli::commandLineFor(r).endsWith(QStringLiteral("--format parquet --output-compression ") +
                                                    QLatin1String(words)))
            << cli::commandLineFor(r).toStdString();
    }
}

TEST(CopiedCommandLine, WordsComeBackFromTheShellAsTheyWere) {
    // The words cover an empty word, quotes, expansions, a newline, a leading dash, a backslash,
    // glob and tilde characters, non-ASCII text and shell operators.
    const QStringList words{"plain", "", "two words", "it's", "\"quoted\"", "$HOME", "`id`", "a\nb", "-p",
                            "back\\slash", "*", "~", "ünï", "a;b|c&d", "--x=y"};
    QString line = QStringLiteral("stavrix-export");
    for (const QString& w : words) line += ' ' + cli::shellQuote(w);
    // A real sh must return the same words, so each quoted form must stop splitting, expansion and
    // globbing.
    EXPECT_EQ(shellWords(line), words);
    // A word of plain path characters is left unquoted.
    EXPECT_EQ(cli::shellQuote(QStringLiteral("/tmp/out.txt")), QStringLiteral("/tmp/out.txt"));
    // Inside single quotes, an apostrophe closes the run, is written as \', and the run reopens.
    EXPECT_EQ(cli::shellQuote(QStringLiteral("it's")), QStringLiteral("'it'\\''s'"));
}

TEST(CopiedCommandLine, SaysTheRequestWithoutItsPassword) {
    exporter::ExportRequest wizard = tableRequest();
    // The wizard's export waits on the server as long as the wizard always has.
    wizard.connection.connectTimeout = 5000;
    QString line = cli::commandLineFor(wizard);
    // The password shows only as a bare -p after --user. Its value is never written.
    EXPECT_EQ(line, QStringLiteral("stavrix-export --server db.example --port 3307 --user ann -p --database shop "
                                   "--table 'order lines' --column id --column 'it'\\''s' --column=-x "
                                   "--output '/tmp/my file.txt' --separator ';' --connect-timeout 5000"));
    EXPECT_FALSE(line.contains(QLatin1String("secret")));

    // A fresh request's connect timeout comes out as --connect-timeout 5000. With no database and
    // no columns, --database and --column are left out.
    exporter::ExportRequest r = tableRequest();
    r.connection.password.clear();
    r.connection.database.clear();
    r.connection.link.sslMode = db::SslMode::VerifyCa;
    r.connection.link.sslCa = QStringLiteral("/etc/ca.pem");
    r.connection.link.compression = db::Compression::Off;
    r.connection.readTimeout = 60;
    auto& table = std::get<exporter::TableSource>(r.items.front().source);
    table.columns.clear();
    table.where = QStringLiteral("`id` > 1");
    r.headerLine = false;
    r.format.quoting = exporter::Quoting::All;
    r.format.nullText = "NULL";
    r.format.crlf = false;
    r.format.byteOrderMark = true;
    r.format.binary = exporter::BinaryEncoding::Base64;
    r.format.formulaGuard = true;
    // The order is fixed: login, table and --where, output, text format options, link options,
    // then timeouts.
    EXPECT_EQ(cli::commandLineFor(r),
              QStringLiteral("stavrix-export --server db.example --port 3307 --user ann --table 'order lines' "
                             "--where '`id` > 1' --output '/tmp/my file.txt' --separator ';' --no-header "
                             "--quote all --null NULL --lf --bom --binary base64 --formula-guard --compress off "
                             "--ssl-mode verify-ca --ssl-ca /etc/ca.pem --connect-timeout 5000 --read-timeout 60"));

    r = exporter::ExportRequest();
    r.connection.connectTimeout = 15;
    r.items.push_back({exporter::QuerySource{"SELECT 1 AS a, 2 AS a"}, "-"});
    // "-" starts with a dash, so it takes the "=" form, like --column=-x. The separator is written
    // even for a default request.
    EXPECT_EQ(cli::commandLineFor(r),
              QStringLiteral("stavrix-export --query 'SELECT 1 AS a, 2 AS a' --output=- --separator ,"));

    r.connection.database = QStringLiteral("shop");
    // The slash in "b/c" appears as %2F in its file name. Both outputs share one folder, so the
    // line can say --output-dir out and leave the tool to name the files.
    r.items = {{exporter::TableSource{"a", {}, {}}, "out/a.txt"}, {exporter::TableSource{"b/c", {}, {}}, "out/b%2Fc.txt"}};
    EXPECT_EQ(cli::commandLineFor(r), QStringLiteral("stavrix-export --database shop --table a --table b/c "
                                                     "--output-dir out --separator ,"));
    r.items.back().outputPath = QStringLiteral("elsewhere/b.txt");
    // An output path that the tool would not derive from --output-dir cannot be spelled, so
    // commandLineFor throws.
    EXPECT_THROW(cli::commandLineFor(r), core::Failure);
}

// The wizard names no socket or protocol; a request that does keeps them.
TEST(CopiedCommandLine, SocketAndProtocolAreCopiedOnlyWhenSet) {
    exporter::ExportRequest r = tableRequest();
    r.connection.connectTimeout = 15;
    const QString plain = cli::commandLineFor(r);
    EXPECT_FALSE(plain.contains(QLatin1String("--socket")));
    EXPECT_FALSE(plain.contains(QLatin1String("--protocol")));
    r.connection.link.socket = QStringLiteral("/run/my server.sock");
    r.connection.link.protocol = db::Protocol::Socket;
    // A socket path holding a space is quoted, and both options are added after the rest of the
    // line.
    EXPECT_EQ(cli::commandLineFor(r), plain + QStringLiteral(" --socket '/run/my server.sock' --protocol socket"));
    r.connection.link.socket.clear();
    r.connection.link.protocol = db::Protocol::Tcp;
    // A protocol is written even when no socket is set.
    EXPECT_EQ(cli::commandLineFor(r), plain + QStringLiteral(" --protocol tcp"));
}

namespace {

// What two requests export, field by field: equal requests write the same
// file.
QStringList differences(const exporter::ExportRequest& a, const exporter::ExportRequest& b) {
    // Collects the names of the groups that differ, so an empty list means the two requests export
    // the same file.
    QStringList d;
    const auto check = [&](const char* what, bool same) {
        if (!same) d << QLatin1String(what);
    };
    const db::ConnectionParams& x = a.connection;
    const db::ConnectionParams& y = b.connection;
    // The password is not compared; the copied line never carries its value.
    check("login", x.server == y.server && x.port == y.port && x.user == y.user && x.database == y.database);
    check("link", x.link.compression == y.link.compression && x.link.sslMode == y.link.sslMode &&
                      x.link.sslCa == y.link.sslCa && x.link.socket == y.link.socket &&
                      x.link.protocol == y.link.protocol);
    check("timeouts", x.connectTimeout == y.connectTimeout && x.readTimeout == y.readTimeout);
    check("items", a.items.size() == b.items.size());
    // Item counts are checked above. The loop covers only the shorter list, so a count mismatch
    // never reads past the end.
    for (std::size_t i = 0; i < std::min(a.items.size(), b.items.size()); ++i) {
        const auto* s = std::get_if<exporter::TableSource>(&a.items[i].source);
        const auto* t = std::get_if<exporter::TableSource>(&b.items[i].source);
        const auto* q = std::get_if<exporter::QuerySource>(&a.items[i].source);
        const auto* r = std::get_if<exporter::QuerySource>(&b.items[i].source);
        // A table is never equal to a query. Two tables must agree on name, columns and filter;
        // two queries must agree on their SQL.
        check("source", (s && t && s->table == t->table && s->columns == t->columns && s->where == t->where) ||
                            (q && r && q->sql == r->sql));
        // Outputs are compared as absolute paths, so two spellings of the same file count as
        // equal.
        check("output", QFileInfo(a.items[i].outputPath).absoluteFilePath() ==
                            QFileInfo(b.items[i].outputPath).absoluteFilePath());
    }
    const exporter::FormatOptions& f = a.format;
    const exporter::FormatOptions& g = b.format;
    // What the type does not take shapes nothing of its file.
    using exporter::FormatOption;
    // The separator and header are compared only when a's type takes them. An sql request that
    // still holds a text separator is not a difference.
    check("separator", !f.type->takes(FormatOption::Separator) || a.separator == b.separator);
    check("header", !f.type->takes(FormatOption::NoHeader) || a.headerLine == b.headerLine);
    check("format", f.type == g.type && f.quoting == g.quoting && f.nullText == g.nullText && f.crlf == g.crlf &&
                        f.byteOrderMark == g.byteOrderMark && f.binary == g.binary && f.formulaGuard == g.formulaGuard);
    check("compression", f.compression == g.compression && f.compressionLevel == g.compressionLevel);
    check("sql", f.sqlTable == g.sqlTable && f.rowsPerStatement == g.rowsPerStatement);
    return d;
}

// Settings come from an INI file in the temporary home, and the option-file reader returns empty
// settings, so only the line decides the request.
exporter::ExportRequest parsed(const QString& line, QTemporaryDir& home) {
    QSettings store(home.filePath(QStringLiteral("Stavrix.ini")), QSettings::IniFormat);
    const platform::Settings settings(store);
    QStringList args = shellWords(line);
    // shellWords drops the program name, so it is put back as the first argument.
    args.prepend(QStringLiteral("stavrix-export"));
    const cli::ParsedCommandLine p =
        cli::parseExportCommandLine(args, settings, [](const db::OptionFileChoice&) { return cli::OptionFileSettings(); });
    EXPECT_EQ(p.outcome, cli::ParsedCommandLine::Outcome::Run) << line.toStdString() << ": " << p.message.toStdString();
    return p.job.request;
}

}  // namespace

// Every option the copied command line spells comes back from the tool's
// parser as the request had it, so the command writes the same file.
TEST(CopiedCommandLine, EveryOptionRoundTripsThroughTheTool) {
    QTemporaryDir home;
    const QString ca = home.filePath(QStringLiteral("ca.pem"));
    // Creates an empty file so the CA path in the link settings below names a real file.
    QFile(ca).open(QIODevice::WriteOnly);
    std::vector<exporter::ExportRequest> requests;
    exporter::ExportRequest base = tableRequest();
    // The base request uses the tool's own default timeouts.
    base.connection.connectTimeout = core::defaults::ToolConnectTimeout;
    base.connection.readTimeout = core::defaults::ExportReadTimeout;
    requests.push_back(base);
    exporter::ExportRequest text = base;
    text.headerLine = false;
    // This separator of three characters starts with a dash.
    text.separator = QStringLiteral("-|-");
    text.format.quoting = exporter::Quoting::All;
    text.format.nullText = "\\N";
    text.format.crlf = false;
    text.format.byteOrderMark = true;
    text.format.binary = exporter::BinaryEncoding::Base64;
    text.format.formulaGuard = true;
    text.format.compression = exporter::Compression::Gzip;
    text.format.compressionLevel = 9;
    std::get<exporter::TableSource>(text.items.front().source).where = QStringLiteral("id > 2");
    // The link fields are listed in order: SSL mode, CA path, compression, socket, protocol.
    text.connection.link = {db::SslMode::VerifyCa, ca, db::Compression::On, QStringLiteral("/run/my.sock"),
                            db::Protocol::Socket};
    text.connection.connectTimeout = 7;
    text.connection.readTimeout = 70;
    requests.push_back(text);
    exporter::ExportRequest sql = base;
    // The query's alias holds a space and quotes. A query exported as sql must name its target
    // table with --into.
    sql.items.front() = {exporter::QuerySource{QStringLiteral("SELECT 1 AS 'x y'")}, QStringLiteral("/tmp/q.sql")};
    sql.format.type = exporter::fileTypeForWord(QStringLiteral("sql"));
    sql.format.sqlTable = QStringLiteral("copy");
    sql.format.rowsPerStatement = 9;
    requests.push_back(sql);
    exporter::ExportRequest several = base;
    several.connection.database = QStringLiteral("shop");
    // Two tables in one folder make the line use --output-dir, which the parser must turn back
    // into these paths.
    several.items = {{exporter::TableSource{"a", {}, {}}, "/tmp/out/a.txt"},
                     {exporter::TableSource{"b", {}, {}}, "/tmp/out/b.txt"}};
    requests.push_back(several);

    QSet<QString> spelled;
    for (const exporter::ExportRequest& r : requests) {
        const QString line = cli::commandLineFor(r);
        for (const QString& word : shellWords(line))
            if (word.startsWith(QLatin1String("--"))) spelled.insert(word.mid(2).section(QLatin1Char('='), 0, 0));
        EXPECT_EQ(differences(r, parsed(line, home)), QStringList()) << line.toStdString();
    }
    // Each option the table says the copied line spells was spelled above.
    for (const cli::OptionSpec& o : cli::optionTable()) {
        // The password is left out because the line gives it only as the short -p, which the "--"
        // collection above never sees.
        if (o.copyRank > 0 && o.id != cli::Opt::Password) {
            EXPECT_TRUE(spelled.contains(o.longName())) << o.longName().toStdString();
        }
    }
}
