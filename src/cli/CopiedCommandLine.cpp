/*
 * Rebuilds, from an ExportRequest, a shell command line that would run the same export.
 * commandLineFor takes the table's options that have a positive copyRank, in rank order. For each
 * one it calls at() on the CopiedWords writer and then the option's copy function; the
 * CopiedSpelling members below add a value, a flag, or nothing, and they add nothing where the
 * request matches what the tool does without that option. Files of several items can be spelled
 * only as plain tables under their default names in one folder. folderOfTables checks this and
 * throws core::Failure otherwise, so the whole call fails instead of returning a line that writes
 * other files.
 */
#include "cli/CopiedCommandLine.h"

#include "cli/FormatCommandLine.h"
#include "cli/LinkCommandLine.h"
#include "core/Defaults.h"
#include "core/Failure.h"
#include "export/engine/FileNames.h"
#include "export/formats/FileTypes.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace cli {
namespace {

using exporter::FormatOption;
using Request = exporter::ExportRequest;

// Not null only when the request holds exactly one item and that item is a query.
const exporter::QuerySource* singleQuery(const Request& r) {
    return r.items.size() == 1 ? std::get_if<exporter::QuerySource>(&r.items.front().source) : nullptr;
}

// True for two or more tables, and also for two or more queries. folderOfTables throws for the
// queries, since they are not TableSource items.
bool several(const Request& r) { return !singleQuery(r) && !exporter::singleTable(r); }

bool takes(const Request& r, FormatOption option) { return r.format.type->takes(option); }

// The folder of several tables' files, when the tool would name each of
// them so itself; throws when it would not.
QString folderOfTables(const Request& r) {
    // The folder of the first item's file; a bare "out.csv" gives ".". Every item must be a whole
    // table (no columns, no where) in that same folder, named as fileNameFor names it from the
    // default template, the database and the table. That is the name --output-dir alone would
    // give.
    const QString folder = r.items.empty() ? QString() : QFileInfo(r.items.front().outputPath).path();
    for (const exporter::ExportItem& item : r.items) {
        const auto* table = std::get_if<exporter::TableSource>(&item.source);
        const QFileInfo file(item.outputPath);
        if (table == nullptr || !table->columns.isEmpty() || !table->where.isEmpty() || file.path() != folder ||
            file.fileName() !=
                exporter::fileNameFor(exporter::defaultNameTemplate(r), r.connection.database, table->table))
            throw core::Failure(core::UsageError::NoCommandLine, QStringLiteral("No command line writes these files."));
    }
    return folder;
}

}  // namespace

QString commandLineFor(const Request& request) {
    std::vector<const OptionSpec*> copied;
    for (const OptionSpec& o : optionTable())
        if (o.copyRank > 0) copied.push_back(&o);
    // Rank sets the order of the words in the line. Options of rank 0 or below were left out above
    // and are never copied.
    std::sort(copied.begin(), copied.end(), [](const auto* a, const auto* b) { return a->copyRank < b->copyRank; });
    QStringList words{QStringLiteral("stavrix-export")};
    CopiedWords out(words);
    for (const OptionSpec* o : copied) {
        // value() and flag() take only the text, so the option they spell comes from this at()
        // call made just before copy.
        out.at(*o);
        // The option's own spelling, which may add no word, one word, or several (one per table or
        // column).
        o->copy(request, out);
    }
    return words.join(QLatin1Char(' '));
}

void CopiedSpelling::server(const Request& r, CopiedWords& w) {
    // An empty field means the tool's own choice applies, so no option is written for it.
    if (!r.connection.server.isEmpty()) w.value(r.connection.server);
}

void CopiedSpelling::port(const Request& r, CopiedWords& w) {
    if (!r.connection.port.isEmpty()) w.value(r.connection.port);
}

void CopiedSpelling::user(const Request& r, CopiedWords& w) {
    if (!r.connection.user.isEmpty()) w.value(r.connection.user);
}

void CopiedSpelling::password(const Request& r, CopiedWords& w) {
    // Never the password itself: -p asks for it.
    if (!r.connection.password.isEmpty()) w.word(QStringLiteral("-p"));
}

void CopiedSpelling::database(const Request& r, CopiedWords& w) {
    if (!r.connection.database.isEmpty()) w.value(r.connection.database);
}

void CopiedSpelling::query(const Request& r, CopiedWords& w) {
    // Only a request of exactly one query gets a query option.
    if (const auto* q = singleQuery(r)) w.value(q->sql);
}

void CopiedSpelling::table(const Request& r, CopiedWords& w) {
    if (const auto* t = exporter::singleTable(r)) {
        w.value(t->table);
        return;
    }
    if (!several(r)) return;
    // Throws unless every item is a plain table under its default name in one folder. After this
    // check, std::get below cannot throw, since any item that is not a table has already caused
    // the throw.
    folderOfTables(r);
    for (const exporter::ExportItem& item : r.items) w.value(std::get<exporter::TableSource>(item.source).table);
}

void CopiedSpelling::column(const Request& r, CopiedWords& w) {
    // Columns are copied only for a single table; several tables must have none, or folderOfTables
    // throws.
    if (const auto* t = exporter::singleTable(r))
        for (const QString& column : t->columns) w.value(column);
}

void CopiedSpelling::where(const Request& r, CopiedWords& w) {
    // The init-statement keeps the pointer test and the empty test in one condition: a null or
    // empty filter adds no word.
    if (const auto* t = exporter::singleTable(r); t && !t->where.isEmpty()) w.value(t->where);
}

void CopiedSpelling::output(const Request& r, CopiedWords& w) {
    // One table or one query names its file directly. Several go through --output-dir instead.
    if (!several(r)) w.value(r.items.front().outputPath);
}

void CopiedSpelling::outputDir(const Request& r, CopiedWords& w) {
    // Several tables: one folder, each under the name the tool gives it.
    if (several(r)) w.value(folderOfTables(r));
}

void CopiedSpelling::format(const Request& r, CopiedWords& w) {
    // Delimited text spells its own options instead of a preset.
    if (r.format.type != exporter::textFileType()) w.value(QLatin1String(r.format.type->word));
}

void CopiedSpelling::separator(const Request& r, CopiedWords& w) {
    // Written whenever the type takes a separator, even when it equals the default, because the
    // separator is not compared with any default.
    if (takes(r, FormatOption::Separator)) w.value(r.separator);
}

void CopiedSpelling::noHeader(const Request& r, CopiedWords& w) {
    if (takes(r, FormatOption::NoHeader) && !r.headerLine) w.flag();
}

void CopiedSpelling::quote(const Request& r, CopiedWords& w) {
    if (!takes(r, FormatOption::Quote)) return;
    // The quoting the tool takes from the file's name otherwise: a .csv
    // file written without quotes says so.
    exporter::FormatOptions named;
    // Starts from default FormatOptions, so named.quoting shows only what the name's preset sets.
    // For several tables, the default template stands in for the name.
    applyNamePreset(several(r) ? exporter::defaultNameTemplate(r) : r.items.front().outputPath, named);
    if (r.format.quoting != named.quoting) w.value(quotings().word(r.format.quoting));
}

void CopiedSpelling::null(const Request& r, CopiedWords& w) {
    // An empty null text adds no option. The stored bytes go back to a QString as UTF-8.
    if (takes(r, FormatOption::Null) && !r.format.nullText.isEmpty()) w.value(QString::fromUtf8(r.format.nullText));
}

void CopiedSpelling::lf(const Request& r, CopiedWords& w) {
    // CRLF is the tool's line ending without --lf, so only LF needs the flag.
    if (takes(r, FormatOption::Lf) && !r.format.crlf) w.flag();
}

void CopiedSpelling::bom(const Request& r, CopiedWords& w) {
    if (takes(r, FormatOption::Bom) && r.format.byteOrderMark) w.flag();
}

void CopiedSpelling::into(const Request& r, CopiedWords& w) {
    if (!r.format.sqlTable.isEmpty()) w.value(r.format.sqlTable);
}

void CopiedSpelling::rowsPerStatement(const Request& r, CopiedWords& w) {
    // A count of 0 or less adds no --rows-per-statement.
    if (r.format.rowsPerStatement > 0) w.value(QString::number(r.format.rowsPerStatement));
}

void CopiedSpelling::binary(const Request& r, CopiedWords& w) {
    if (r.format.binary != exporter::BinaryEncoding::Raw) w.value(binaryEncodings().word(r.format.binary));
}

void CopiedSpelling::formulaGuard(const Request& r, CopiedWords& w) {
    if (takes(r, FormatOption::FormulaGuard) && r.format.formulaGuard) w.flag();
}

void CopiedSpelling::outputCompression(const Request& r, CopiedWords& w) {
    // Types that compress their own pages spell the page codec. It is compared with the codec of
    // default-constructed FormatOptions at level 0. Zstd at level 19 gives "zstd:19", and the
    // default codec at level 0 gives nothing.
    if (r.format.type->columnCompression) {
        // The codec of the pages, where it is not the type's default.
        const exporter::FormatOptions standard;
        if (r.format.columnCompression == standard.columnCompression && r.format.columnCompressionLevel == 0) return;
        QString word = columnCompressions().word(r.format.columnCompression);
        if (r.format.columnCompressionLevel > 0) word += QLatin1Char(':') + QString::number(r.format.columnCompressionLevel);
        w.value(word);
        return;
    }
    // Otherwise the whole-file compressor is spelled: gzip at level 0 gives "gzip", and at level 6
    // gives "gzip:6".
    if (r.format.compression == exporter::Compression::None) return;
    QString word = outputCompressions().word(r.format.compression);
    if (r.format.compressionLevel > 0) word += QLatin1Char(':') + QString::number(r.format.compressionLevel);
    w.value(word);
}

void CopiedSpelling::compress(const Request& r, CopiedWords& w) {
    // Compared with default-constructed link options, so the line names only link settings that
    // differ from them.
    if (r.connection.link.compression != db::LinkOptions().compression)
        w.value(compressions().word(r.connection.link.compression));
}

void CopiedSpelling::sslMode(const Request& r, CopiedWords& w) {
    if (r.connection.link.sslMode != db::LinkOptions().sslMode) w.value(sslModes().word(r.connection.link.sslMode));
}

void CopiedSpelling::sslCa(const Request& r, CopiedWords& w) {
    if (!r.connection.link.sslCa.isEmpty()) w.value(r.connection.link.sslCa);
}

void CopiedSpelling::socket(const Request& r, CopiedWords& w) {
    if (!r.connection.link.socket.isEmpty()) w.value(r.connection.link.socket);
}

void CopiedSpelling::protocol(const Request& r, CopiedWords& w) {
    if (r.connection.link.protocol != db::LinkOptions().protocol) w.value(protocols().word(r.connection.link.protocol));
}

void CopiedSpelling::connectTimeout(const Request& r, CopiedWords& w) {
    // The timeouts are compared with the tool's default constants and written as plain integers.
    if (r.connection.connectTimeout != core::defaults::ToolConnectTimeout)
        w.value(QString::number(r.connection.connectTimeout));
}

void CopiedSpelling::readTimeout(const Request& r, CopiedWords& w) {
    if (r.connection.readTimeout != core::defaults::ExportReadTimeout)
        w.value(QString::number(r.connection.readTimeout));
}

}  // namespace cli
