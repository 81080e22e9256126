/*
 * Reads which rows to export and where they go, into the request's items. The rows come from a
 * statement given by --query or --query-file, from one table with its columns and row filter
 * written to one file, or from several tables, each written to a file named from --name in a
 * folder. readSources checks how the options combine, then fills the items. With --all-tables it
 * only records a TableListing, and listTables later connects, lists the tables and makes their
 * items. prepareOutputFolder makes a local folder before files are written.
 */
#include "cli/SourceCommandLine.h"

#include "cli/ToolReport.h"
#include "core/Failure.h"
#include "db/Connection.h"
#include "db/Operations.h"
#include "export/formats/Encoding.h"
#include "export/engine/FileNames.h"
#include "export/output/S3Location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstdio>

namespace cli {
namespace {

// Where `bytes` stop being UTF-8: the offset of the first byte that starts
// no valid sequence, or -1.
qsizetype invalidUtf8At(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::size_t n = static_cast<std::size_t>(bytes.size());
    // Each step asks utf8SequenceLength how long the sequence at i is. A valid two-byte sequence
    // moves i on by 2, while 0 marks a byte that starts no sequence, and its offset is returned.
    for (std::size_t i = 0; i < n;) {
        const std::size_t length = exporter::utf8SequenceLength(p + i, n - i);
        if (length == 0) return static_cast<qsizetype>(i);
        i += length;
    }
    return -1;
}

// The statement of --query, or of --query-file ("-": standard input).
bool readQuery(const OptionValues& p, QString& sql, QString& error) {
    if (p.isSet(Opt::Query)) {
        // --query is read when it is set; queryFits has already refused it together with
        // --query-file.
        sql = p.value(Opt::Query);
    } else {
        const QString path = p.value(Opt::QueryFile);
        QFile f;
        // "-" opens standard input; otherwise the comma expression names the file before opening
        // it.
        const bool opened = path == QLatin1String("-") ? f.open(stdin, QIODevice::ReadOnly)
                                                       : (f.setFileName(path), f.open(QIODevice::ReadOnly));
        const QByteArray bytes = opened ? f.readAll() : QByteArray();
        // Checked after readAll, so a read that fails partway is caught as well as a file that
        // cannot be opened.
        if (!opened || f.error() != QFileDevice::NoError) {
            error = QStringLiteral("Cannot read the query file \"%1\": %2").arg(path, f.errorString());
            return false;
        }
        // Read as anything but UTF-8, a "WHERE name = 'M\xfcller'" would
        // silently match nothing.
        if (const qsizetype bad = invalidUtf8At(bytes); bad >= 0) {
            // The message gives the offset, counted from 0, and that byte in upper-case hex.
            error = QStringLiteral("The query file \"%1\" is not UTF-8: byte %2 (0x%3) starts no UTF-8 character. "
                                   "Save it as UTF-8.")
                        .arg(path)
                        .arg(bad)
                        .arg(QString::number(static_cast<unsigned char>(bytes[bad]), 16).toUpper());
            return false;
        }
        sql = QString::fromUtf8(bytes);
    }
    // Whitespace alone counts as empty, from either source.
    if (sql.trimmed().isEmpty()) {
        error = QStringLiteral("The query is empty.");
        return false;
    }
    return true;
}

bool templateOf(const OptionValues& p, const exporter::ExportRequest& r, QString& nameTemplate, QString& error) {
    // Without --name the default template comes from the request, and either one is checked the
    // same way.
    nameTemplate = p.isSet(Opt::Name) ? p.value(Opt::Name) : exporter::defaultNameTemplate(r);
    if (const QString why = exporter::nameTemplateError(nameTemplate); !why.isEmpty()) {
        error = QStringLiteral("Invalid --name \"%1\": %2").arg(nameTemplate, inToolWords(why));
        return false;
    }
    return true;
}

// An s3:// name of a file names a bucket and a key; of a folder, a bucket.
bool objectNamed(const QString& output, bool folder, QString& error) {
    if (!exporter::S3Location::isUrl(output)) return true;
    try {
        // Only the parse matters: the S3Location built here is discarded, and a core::Failure it
        // throws becomes the error.
        folder ? exporter::S3Location::folder(output) : exporter::S3Location::object(output);
    } catch (const core::Failure& f) {
        error = f.description();
        return false;
    }
    return true;
}

bool folderOf(const OptionValues& p, QString& folder, QString& error) {
    // Defaults to the working folder, while an empty --output-dir is refused. A local folder is
    // only checked here; prepareOutputFolder makes it.
    folder = p.isSet(Opt::OutputDir) ? p.value(Opt::OutputDir) : QStringLiteral(".");
    if (folder.isEmpty()) {
        error = QStringLiteral("--output-dir needs a folder.");
        return false;
    }
    if (exporter::S3Location::isUrl(folder)) return objectNamed(folder, true, error);
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) {
        error = QStringLiteral("The output folder \"%1\" is a file, not a folder.").arg(folder);
        return false;
    }
    return true;
}

bool setTableFiles(exporter::ExportRequest& r, const QStringList& tables, const QString& folder,
                   const QString& nameTemplate, QString& error) {
    QStringList paths;
    // tableFiles gives one path per table, in the tables' order, and the loop below pairs them by
    // index.
    if (!exporter::tableFiles(folder, nameTemplate, r.connection.database, tables, paths, error)) {
        error = QStringLiteral("Invalid --name \"%1\": %2").arg(nameTemplate, error);
        return false;
    }
    r.items.clear();
    for (qsizetype i = 0; i < tables.size(); ++i)
        r.items.push_back({exporter::TableSource{tables[i], {}, {}}, paths[i]});
    return true;
}

}  // namespace

namespace {

// What a query goes with: one statement, its own rows, one file.
bool queryFits(const OptionValues& p, QString& error) {
    // Counts every value of both options, so two --query, two --query-file or one of each all
    // fail.
    if (p.values(Opt::Query).size() + p.values(Opt::QueryFile).size() > 1)
        error = QStringLiteral("Give one statement: one --query or one --query-file.");
    else if (p.isSet(Opt::Table) || p.isSet(Opt::AllTables))
        error = QStringLiteral("--query chooses its own rows: it cannot go with --table or --all-tables.");
    else if (p.isSet(Opt::Column) || p.isSet(Opt::Where))
        error = QStringLiteral("--query chooses its own columns and rows: --column and --where go with --table.");
    else if (p.isSet(Opt::OutputDir) || p.isSet(Opt::Name) || p.isSet(Opt::IncludeViews))
        error = QStringLiteral("--query writes one file: name it with --output.");
    // Only the failing branch sets error, so an empty error means every check passed, given that
    // it came in empty.
    return error.isEmpty();
}

// What tables go with: a choice of columns and rows for one only, a file
// per table named in a folder.
bool tablesFit(const OptionValues& p, bool several, QString& error) {
    // Checked in this order. several means two or more --table, or --all-tables. --output is
    // refused next to a folder or a name template because it names one file.
    if (p.isSet(Opt::IncludeViews) && !p.isSet(Opt::AllTables))
        error = QStringLiteral("--include-views goes with --all-tables.");
    else if (several && (p.isSet(Opt::Column) || p.isSet(Opt::Where)))
        error = QStringLiteral("--column and --where choose from one table: give one --table with them.");
    else if ((several || p.isSet(Opt::OutputDir) || p.isSet(Opt::Name)) && p.isSet(Opt::Output))
        error = QStringLiteral("--output names one file: for a file per table give the folder with --output-dir "
                               "and the names with --name.");
    else if (p.isSet(Opt::AllTables) && p.isSet(Opt::Table))
        error = QStringLiteral("--all-tables takes every table: it cannot go with --table.");
    return error.isEmpty();
}

bool distinctTables(const QStringList& tables, QString& error) {
    // An empty list and an empty name such as --table "" both count as a missing table. Names are
    // compared exactly, so "Orders" and "orders" are both kept.
    if (tables.isEmpty() || tables.contains(QString())) {
        error = QStringLiteral("Missing --table NAME.");
        return false;
    }
    QSet<QString> seen;
    for (const QString& t : tables) {
        if (seen.contains(t)) {
            error = QStringLiteral("The table \"%1\" is given twice.").arg(t);
            return false;
        }
        seen.insert(t);
    }
    return true;
}

bool readAllTables(const OptionValues& p, const exporter::ExportRequest& r, TableListing& listing,
                   QString& outputFolder, QString& error) {
    if (r.connection.database.isEmpty()) {
        error = QStringLiteral("--all-tables needs the database: pass --database NAME.");
        return false;
    }
    // The items stay empty, since the tables are known only once listTables connects.
    listing.all = true;
    listing.views = p.isSet(Opt::IncludeViews);
    return templateOf(p, r, listing.nameTemplate, error) && folderOf(p, outputFolder, error);
}

}  // namespace

bool readSources(const OptionValues& p, const QString& defaultOutput, exporter::ExportRequest& r,
                 TableListing& listing, QString& outputFolder, QString& error) {
    // Every output is reset first, so a failure partway leaves no items or listing from an earlier
    // call.
    listing = TableListing();
    outputFolder.clear();
    r.items.clear();
    const QString output = p.isSet(Opt::Output) ? p.value(Opt::Output) : defaultOutput;
    if (!objectNamed(output, false, error)) return false;
    if (p.isSet(Opt::Query) || p.isSet(Opt::QueryFile)) {
        QString sql;
        if (!queryFits(p, error) || !readQuery(p, sql, error)) return false;
        r.items.push_back({exporter::QuerySource{sql}, output});
        return true;
    }
    const QStringList tables = p.values(Opt::Table);
    const bool several = tables.size() > 1 || p.isSet(Opt::AllTables);
    if (!tablesFit(p, several, error)) return false;
    if (p.isSet(Opt::AllTables)) return readAllTables(p, r, listing, outputFolder, error);
    if (!distinctTables(tables, error)) return false;
    // One table with neither --output-dir nor --name goes straight to the one output file, with
    // its columns and filter.
    if (!several && !p.isSet(Opt::OutputDir) && !p.isSet(Opt::Name)) {
        r.items.push_back({exporter::TableSource{tables.front(), p.values(Opt::Column), p.value(Opt::Where)}, output});
        return true;
    }
    QString nameTemplate;
    if (!templateOf(p, r, nameTemplate, error) || !folderOf(p, outputFolder, error) ||
        !setTableFiles(r, tables, outputFolder, nameTemplate, error))
        return false;
    // One table in a folder: setTableFiles made its item with no column choice or filter, so they
    // are put back here.
    if (!several) {
        auto& source = std::get<exporter::TableSource>(r.items.front().source);
        source.columns = p.values(Opt::Column);
        source.where = p.value(Opt::Where);
    }
    return true;
}

int listTables(exporter::ExportRequest& r, const TableListing& listing, const QString& outputFolder, QString& error) {
    QStringList tables;
    try {
        db::Connection connection;
        connection.open(r.connection);
        tables = db::exportableTables(connection, listing.views);
    } catch (const core::Failure& f) {
        error = f.description().simplified();
        return 1;
    }
    // Status 2 for a database with nothing to export, or for a name template that fails on the
    // listed tables; 0 once the items are made.
    if (tables.isEmpty()) {
        error = QStringLiteral("The database \"%1\" has no tables%2.")
                    .arg(r.connection.database, listing.views ? QStringLiteral(" or views") : QString());
        return 2;
    }
    return setTableFiles(r, tables, outputFolder, listing.nameTemplate, error) ? 0 : 2;
}

bool prepareOutputFolder(const QString& folder, QString& error) {
    // A bucket's prefix needs no making: an object's key holds it.
    if (folder.isEmpty() || exporter::S3Location::isUrl(folder)) return true;
    const QFileInfo info(folder);
    // An existing folder is used as it is, and an existing file is refused; otherwise mkpath makes
    // the folder along with any missing parents.
    if (info.isDir()) return true;
    if (info.exists()) {
        error = QStringLiteral("The output folder \"%1\" is a file, not a folder.").arg(folder);
        return false;
    }
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("The output folder \"%1\" cannot be created.").arg(folder);
        return false;
    }
    return true;
}

}  // namespace cli
