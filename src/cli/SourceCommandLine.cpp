#include "cli/SourceCommandLine.h"

#include "core/Failure.h"
#include "db/Connection.h"
#include "db/Operations.h"
#include "export/FileNames.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstdio>

namespace cli {
namespace {

const QString kTable = QStringLiteral("table");
const QString kColumn = QStringLiteral("column");
const QString kWhere = QStringLiteral("where");
const QString kOutput = QStringLiteral("output");
const QString kQuery = QStringLiteral("query");
const QString kQueryFile = QStringLiteral("query-file");
const QString kAllTables = QStringLiteral("all-tables");
const QString kIncludeViews = QStringLiteral("include-views");
const QString kOutputDir = QStringLiteral("output-dir");
const QString kName = QStringLiteral("name");

// The statement of --query, or of --query-file ("-": standard input).
bool readQuery(const QCommandLineParser& p, QString& sql, QString& error) {
    if (p.isSet(kQuery)) {
        sql = p.value(kQuery);
    } else {
        const QString path = p.value(kQueryFile);
        QFile f;
        const bool opened = path == QLatin1String("-") ? f.open(stdin, QIODevice::ReadOnly)
                                                       : (f.setFileName(path), f.open(QIODevice::ReadOnly));
        const QByteArray bytes = opened ? f.readAll() : QByteArray();
        if (!opened || f.error() != QFileDevice::NoError) {
            error = QStringLiteral("Cannot read the query file \"%1\": %2").arg(path, f.errorString());
            return false;
        }
        sql = QString::fromUtf8(bytes);
    }
    if (sql.trimmed().isEmpty()) {
        error = QStringLiteral("The query is empty.");
        return false;
    }
    return true;
}

bool templateOf(const QCommandLineParser& p, const exporter::ExportRequest& r, QString& nameTemplate,
                QString& error) {
    nameTemplate = p.isSet(kName) ? p.value(kName) : exporter::defaultNameTemplate(r);
    if (const QString why = exporter::nameTemplateError(nameTemplate); !why.isEmpty()) {
        error = QStringLiteral("Invalid --name \"%1\": %2").arg(nameTemplate, why);
        return false;
    }
    return true;
}

bool folderOf(const QCommandLineParser& p, QString& folder, QString& error) {
    folder = p.isSet(kOutputDir) ? p.value(kOutputDir) : QStringLiteral(".");
    if (folder.isEmpty()) {
        error = QStringLiteral("--output-dir needs a folder.");
        return false;
    }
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

QList<QCommandLineOption> sourceCommandLineOptions() {
    return {
        {kQuery,
         QStringLiteral("Export the rows of this one SQL statement instead of a table, in a read-only "
                        "transaction: a statement that would change data fails and changes nothing."),
         QStringLiteral("SQL")},
        {kQueryFile, QStringLiteral("Read the statement of --query from FILE; \"-\" for standard input."),
         QStringLiteral("FILE")},
        {kAllTables,
         QStringLiteral("Export every table of the database, each to its own file (--output-dir, --name).")},
        {kIncludeViews, QStringLiteral("With --all-tables, the views too.")},
        {kOutputDir,
         QStringLiteral("The folder for the files of several tables, made when missing. Default: the current "
                        "folder."),
         QStringLiteral("DIR")},
        {kName,
         QStringLiteral("The file name of each table, {table} and {database} replaced by the names. Default: "
                        "{table}.txt."),
         QStringLiteral("TEMPLATE")},
    };
}

bool readSources(const QCommandLineParser& p, const QString& defaultOutput, exporter::ExportRequest& r,
                 TableListing& listing, QString& outputFolder, QString& error) {
    listing = TableListing();
    outputFolder.clear();
    r.items.clear();
    const QStringList tables = p.values(kTable);
    const bool chooses = p.isSet(kColumn) || p.isSet(kWhere);
    const bool inFolder = p.isSet(kOutputDir) || p.isSet(kName);
    const QString output = p.isSet(kOutput) ? p.value(kOutput) : defaultOutput;

    if (p.isSet(kQuery) || p.isSet(kQueryFile)) {
        if (p.values(kQuery).size() + p.values(kQueryFile).size() > 1) {
            error = QStringLiteral("Give one statement: one --query or one --query-file.");
            return false;
        }
        if (!tables.isEmpty() || p.isSet(kAllTables)) {
            error = QStringLiteral("--query chooses its own rows: it cannot go with --table or --all-tables.");
            return false;
        }
        if (chooses) {
            error = QStringLiteral("--query chooses its own columns and rows: --column and --where go with --table.");
            return false;
        }
        if (inFolder || p.isSet(kIncludeViews)) {
            error = QStringLiteral("--query writes one file: name it with --output.");
            return false;
        }
        QString sql;
        if (!readQuery(p, sql, error)) return false;
        r.items.push_back({exporter::QuerySource{sql}, output});
        return true;
    }

    if (p.isSet(kIncludeViews) && !p.isSet(kAllTables)) {
        error = QStringLiteral("--include-views goes with --all-tables.");
        return false;
    }
    const bool several = tables.size() > 1 || p.isSet(kAllTables);
    if (several && chooses) {
        error = QStringLiteral("--column and --where choose from one table: give one --table with them.");
        return false;
    }
    if ((several || inFolder) && p.isSet(kOutput)) {
        error = QStringLiteral("--output names one file: for a file per table give the folder with --output-dir "
                               "and the names with --name.");
        return false;
    }
    if (p.isSet(kAllTables)) {
        if (!tables.isEmpty()) {
            error = QStringLiteral("--all-tables takes every table: it cannot go with --table.");
            return false;
        }
        if (r.connection.database.isEmpty()) {
            error = QStringLiteral("--all-tables needs the database: pass --database NAME.");
            return false;
        }
        listing.all = true;
        listing.views = p.isSet(kIncludeViews);
        return templateOf(p, r, listing.nameTemplate, error) && folderOf(p, outputFolder, error);
    }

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
    if (!several && !inFolder) {
        r.items.push_back({exporter::TableSource{tables.front(), p.values(kColumn), p.value(kWhere)}, output});
        return true;
    }
    QString nameTemplate;
    if (!templateOf(p, r, nameTemplate, error) || !folderOf(p, outputFolder, error) ||
        !setTableFiles(r, tables, outputFolder, nameTemplate, error))
        return false;
    if (!several) {
        auto& source = std::get<exporter::TableSource>(r.items.front().source);
        source.columns = p.values(kColumn);
        source.where = p.value(kWhere);
    }
    return true;
}

int listTables(exporter::ExportRequest& r, const TableListing& listing, const QString& outputFolder, QString& error) {
    QStringList tables;
    try {
        db::Connection connection;
        connection.open(r.connection);
        tables = db::listTables(connection, listing.views);
    } catch (const core::Failure& f) {
        error = f.description().simplified();
        return 1;
    }
    if (tables.isEmpty()) {
        error = QStringLiteral("The database \"%1\" has no tables%2.")
                    .arg(r.connection.database, listing.views ? QStringLiteral(" or views") : QString());
        return 2;
    }
    return setTableFiles(r, tables, outputFolder, listing.nameTemplate, error) ? 0 : 2;
}

bool prepareOutputFolder(const QString& folder, QString& error) {
    if (folder.isEmpty()) return true;
    const QFileInfo info(folder);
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
