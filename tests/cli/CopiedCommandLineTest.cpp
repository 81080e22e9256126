#include "cli/CopiedCommandLine.h"
#include "core/Failure.h"
#include "export/FileTypes.h"
#include "support/QtPrinters.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// What the shell makes of a command line's words after the program.
QStringList shellWords(const QString& line) {
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {"-c", "printf '%s\\0' " + line.mid(line.indexOf(' ') + 1)});
    sh.waitForFinished();
    QStringList words = QString::fromUtf8(sh.readAllStandardOutput()).split(QChar(0));
    words.removeLast();
    return words;
}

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
    r.connection.password.clear();
    r.connection.connectTimeout = 15;
    r.items.front().outputPath = QStringLiteral("/tmp/o.jsonl.gz");
    r.headerLine = false;  // left as it was on the page; JSON Lines has no header line to leave out
    r.format.quoting = exporter::Quoting::Needed;  // likewise
    r.format.type = exporter::fileTypeForWord(QStringLiteral("jsonl"));
    r.format.compression = exporter::Compression::Gzip;
    EXPECT_EQ(cli::commandLineFor(r),
              QStringLiteral("stavrix-export --server db.example --port 3307 --user ann --database shop "
                             "--table 'order lines' --column id --column 'it'\\''s' --column=-x "
                             "--output /tmp/o.jsonl.gz --format jsonl --output-compression gzip"));
    r.items.front().outputPath = QStringLiteral("/tmp/o.xlsx");
    r.format.type = exporter::fileTypeForWord(QStringLiteral("xlsx"));
    r.format.compression = exporter::Compression::None;
    r.format.binary = exporter::BinaryEncoding::Hex;
    EXPECT_TRUE(cli::commandLineFor(r).endsWith(QStringLiteral("--output /tmp/o.xlsx --format xlsx --no-header --binary hex")))
        << cli::commandLineFor(r).toStdString();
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
    EXPECT_TRUE(cli::commandLineFor(r).endsWith(QStringLiteral("--output /tmp/o.parquet --format parquet")))
        << cli::commandLineFor(r).toStdString();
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
    const QStringList words{"plain", "", "two words", "it's", "\"quoted\"", "$HOME", "`id`", "a\nb", "-p",
                            "back\\slash", "*", "~", "ünï", "a;b|c&d", "--x=y"};
    QString line = QStringLiteral("stavrix-export");
    for (const QString& w : words) line += ' ' + cli::shellQuote(w);
    EXPECT_EQ(shellWords(line), words);
    EXPECT_EQ(cli::shellQuote(QStringLiteral("/tmp/out.txt")), QStringLiteral("/tmp/out.txt"));
    EXPECT_EQ(cli::shellQuote(QStringLiteral("it's")), QStringLiteral("'it'\\''s'"));
}

TEST(CopiedCommandLine, SaysTheRequestWithoutItsPassword) {
    exporter::ExportRequest wizard = tableRequest();
    // The wizard's export waits on the server as long as the wizard always has.
    wizard.connection.connectTimeout = 5000;
    QString line = cli::commandLineFor(wizard);
    EXPECT_EQ(line, QStringLiteral("stavrix-export --server db.example --port 3307 --user ann -p --database shop "
                                   "--table 'order lines' --column id --column 'it'\\''s' --column=-x "
                                   "--output '/tmp/my file.txt' --separator ';' --connect-timeout 5000"));
    EXPECT_FALSE(line.contains(QLatin1String("secret")));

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
    EXPECT_EQ(cli::commandLineFor(r),
              QStringLiteral("stavrix-export --server db.example --port 3307 --user ann --table 'order lines' "
                             "--where '`id` > 1' --output '/tmp/my file.txt' --separator ';' --no-header "
                             "--quote all --null NULL --lf --bom --binary base64 --formula-guard --compress off "
                             "--ssl-mode verify-ca --ssl-ca /etc/ca.pem --connect-timeout 5000 --read-timeout 60"));

    r = exporter::ExportRequest();
    r.connection.connectTimeout = 15;
    r.items.push_back({exporter::QuerySource{"SELECT 1 AS a, 2 AS a"}, "-"});
    EXPECT_EQ(cli::commandLineFor(r),
              QStringLiteral("stavrix-export --query 'SELECT 1 AS a, 2 AS a' --output=- --separator ,"));

    r.connection.database = QStringLiteral("shop");
    r.items = {{exporter::TableSource{"a", {}, {}}, "out/a.txt"}, {exporter::TableSource{"b/c", {}, {}}, "out/b%2Fc.txt"}};
    EXPECT_EQ(cli::commandLineFor(r), QStringLiteral("stavrix-export --database shop --table a --table b/c "
                                                     "--output-dir out --separator ,"));
    r.items.back().outputPath = QStringLiteral("elsewhere/b.txt");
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
    EXPECT_EQ(cli::commandLineFor(r), plain + QStringLiteral(" --socket '/run/my server.sock' --protocol socket"));
    r.connection.link.socket.clear();
    r.connection.link.protocol = db::Protocol::Tcp;
    EXPECT_EQ(cli::commandLineFor(r), plain + QStringLiteral(" --protocol tcp"));
}
