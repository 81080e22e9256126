#include "cli/CopiedCommandLine.h"

#include "cli/FormatCommandLine.h"
#include "cli/LinkCommandLine.h"
#include "core/Defaults.h"
#include "core/Failure.h"
#include "export/FileNames.h"

#include <QFileInfo>
#include <QStringList>

namespace cli {

namespace {

// What stavrix-export writes when no format option is given.
const exporter::FormatOptions kPlain;

}  // namespace

QString shellQuote(const QString& word) {
    static const QString plain = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@%+=:,./-");
    bool safe = !word.isEmpty();
    for (const QChar c : word) safe = safe && plain.contains(c);
    if (safe) return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString commandLineFor(const exporter::ExportRequest& r) {
    QStringList words{QStringLiteral("stavrix-export")};
    const auto add = [&](const char* option, const QString& value) {
        // A value that looks like an option is joined to its own.
        if (value.startsWith(QLatin1Char('-')))
            words << shellQuote(QLatin1String(option) + QLatin1Char('=') + value);
        else
            words << QLatin1String(option) << shellQuote(value);
    };
    const db::ConnectionParams& c = r.connection;
    if (!c.server.isEmpty()) add("--server", c.server);
    if (!c.port.isEmpty()) add("--port", c.port);
    if (!c.user.isEmpty()) add("--user", c.user);
    if (!c.password.isEmpty()) words << QStringLiteral("-p");
    if (!c.database.isEmpty()) add("--database", c.database);

    const auto* query = r.items.size() == 1 ? std::get_if<exporter::QuerySource>(&r.items.front().source) : nullptr;
    if (query != nullptr) {
        add("--query", query->sql);
        add("--output", r.items.front().outputPath);
    } else if (const exporter::TableSource* t = exporter::singleTable(r)) {
        add("--table", t->table);
        for (const QString& column : t->columns) add("--column", column);
        if (!t->where.isEmpty()) add("--where", t->where);
        add("--output", r.items.front().outputPath);
    } else {
        // Several tables: one folder, each under the name the tool gives it.
        const QString folder = r.items.empty() ? QString() : QFileInfo(r.items.front().outputPath).path();
        for (const exporter::ExportItem& item : r.items) {
            const auto* table = std::get_if<exporter::TableSource>(&item.source);
            const QFileInfo file(item.outputPath);
            if (table == nullptr || !table->columns.isEmpty() || !table->where.isEmpty() || file.path() != folder ||
                file.fileName() !=
                    exporter::fileNameFor(exporter::defaultNameTemplate(r), c.database, table->table))
                throw core::Failure(1, QStringLiteral("No command line writes these files."));
            add("--table", table->table);
        }
        add("--output-dir", folder);
    }

    const exporter::FormatOptions& f = r.format;
    if (f.type == exporter::FileType::Text) {
        add("--separator", r.separator);
        if (!r.headerLine) words << QStringLiteral("--no-header");
        if (f.quoting != kPlain.quoting) add("--quote", quotings().word(f.quoting));
        if (f.nullText != kPlain.nullText) add("--null", QString::fromUtf8(f.nullText));
        if (f.crlf != kPlain.crlf) words << QStringLiteral("--lf");
        if (f.byteOrderMark != kPlain.byteOrderMark) words << QStringLiteral("--bom");
        if (f.binary != kPlain.binary) add("--binary", binaryEncodings().word(f.binary));
        if (f.formulaGuard != kPlain.formulaGuard) words << QStringLiteral("--formula-guard");
    } else {
        // The other types take none of the options that shape text, which
        // the tool refuses with them; a workbook may leave its names out.
        add("--format", typeWord(f.type));
        if (f.type == exporter::FileType::Xlsx && !r.headerLine) words << QStringLiteral("--no-header");
        if (!f.sqlTable.isEmpty()) add("--into", f.sqlTable);
        if (f.rowsPerStatement > 0) add("--rows-per-statement", QString::number(f.rowsPerStatement));
        if (f.binary != kPlain.binary) add("--binary", binaryEncodings().word(f.binary));
    }
    if (f.compression != exporter::Compression::None) {
        QString word = outputCompressions().word(f.compression);
        if (f.compressionLevel > 0) word += QLatin1Char(':') + QString::number(f.compressionLevel);
        add("--output-compression", word);
    }

    const db::LinkOptions defaults;
    if (c.link.compression != defaults.compression) add("--compress", compressions().word(c.link.compression));
    if (c.link.sslMode != defaults.sslMode) add("--ssl-mode", sslModes().word(c.link.sslMode));
    if (!c.link.sslCa.isEmpty()) add("--ssl-ca", c.link.sslCa);
    if (!c.link.socket.isEmpty()) add("--socket", c.link.socket);
    if (c.link.protocol != defaults.protocol) add("--protocol", protocols().word(c.link.protocol));
    if (c.connectTimeout != core::defaults::ToolConnectTimeout)
        add("--connect-timeout", QString::number(c.connectTimeout));
    if (c.readTimeout != core::defaults::ExportReadTimeout) add("--read-timeout", QString::number(c.readTimeout));
    return words.join(QLatin1Char(' '));
}

}  // namespace cli
