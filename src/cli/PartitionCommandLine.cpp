/*
 * Turns --partition-by into the request's partitioning. The comma-separated names are read first,
 * then the format and the other options are checked against a dataset of folders, then each name
 * is checked against the chosen columns. Last, the one table's item is pointed at --output-dir.
 * readPartitionOptions must run after the sources and the format are in the request, since
 * conflict reads the format's word and the number of items.
 */
#include "cli/PartitionCommandLine.h"

#include "cli/OptionTable.h"
#include "export/formats/FileTypes.h"

#include <QSet>

namespace cli {
namespace {

// Splits on commas and trims each name. An empty name, or one given twice in any case, fails the
// whole list: "year,,month" and "year, Month,month" are both refused, while "year, month" gives
// year and month.
bool readNames(const QString& text, QStringList& names, QString& error) {
    QSet<QString> seen;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (name.isEmpty() || seen.contains(name.toLower())) {
            error = QStringLiteral("Invalid --partition-by \"%1\": give column names, each once, separated by "
                                   "commas (year,month).")
                        .arg(text);
            return false;
        }
        seen.insert(name.toLower());
        names << name;
    }
    return true;
}

// What a dataset of folders cannot be written with, in the option's words.
QString conflict(const OptionValues& given, const exporter::ExportRequest& r) {
    const QString type = QLatin1String(r.format.type->word);
    if (type == QLatin1String("xlsx") || type == QLatin1String("sql"))
        return QStringLiteral("--partition-by writes Parquet, text, CSV or JSON Lines files, not --format %1.")
            .arg(type);
    // Checked in this order, so the first of these options that is given names the error.
    const std::pair<Opt, const char*> refused[] = {
        {Opt::SplitRows, "each partition's files are its own parts"},
        {Opt::SplitBytes, "each partition's files are its own parts"},
        {Opt::Shard, "a shard's rows would be a part of each partition"},
        {Opt::Incremental, "each run would add files to the same folders"},
        {Opt::LoadData, "a statement loads one file"},
        {Opt::Query, "it partitions one table"},
        {Opt::QueryFile, "it partitions one table"},
        {Opt::Output, "it writes a folder: give it with --output-dir"},
    };
    for (const auto& [id, why] : refused)
        if (given.isSet(id))
            return QStringLiteral("--partition-by does not go with --%1: %2.").arg(option(id).longName(), QLatin1String(why));
    // This check is also what lets readPartitionOptions take items.front() afterwards.
    if (r.items.size() != 1 || !given.isSet(Opt::OutputDir))
        return QStringLiteral("--partition-by writes one table's folder: give one --table and the folder with "
                              "--output-dir.");
    return {};
}

}  // namespace

bool readPartitionOptions(const OptionValues& given, exporter::ExportRequest& request, QString& error) {
    // Reset first, so a request without --partition-by carries no partitioning.
    request.partitioning = exporter::Partitioning();
    if (!given.isSet(Opt::PartitionBy)) return true;
    QStringList names;
    if (!readNames(given.value(Opt::PartitionBy), names, error)) return false;
    error = conflict(given, request);
    if (!error.isEmpty()) return false;
    exporter::ExportItem& item = request.items.front();
    // The source is surely a table here, as conflict refuses --query and --query-file. An empty
    // column list exports every column, so then any name passes; otherwise names match regardless
    // of case.
    const QStringList& chosen = std::get<exporter::TableSource>(item.source).columns;
    for (const QString& name : names)
        if (!chosen.isEmpty() && !chosen.contains(name, Qt::CaseInsensitive)) {
            error = QStringLiteral("The partition column \"%1\" is not among the exported columns: add --column %1.")
                        .arg(name);
            return false;
        }
    request.partitioning.columns = names;
    // The item's path becomes the dataset's folder instead of a file.
    item.outputPath = given.value(Opt::OutputDir);
    return true;
}

}  // namespace cli
