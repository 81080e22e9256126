/*
 * Builds the sink that writes one export item's result in the request's file type, and puts a
 * compressor in front of the output file when compression is chosen. Text, JSON Lines and SQL
 * sinks share the compression step at the end, while a workbook returns early and refuses
 * compression. The SQL case takes its table from sqlTableFor and a description of the source from
 * sourceText, and refuses a query with no table named.
 */
#include "export/SinkFactory.h"

#include "core/Failure.h"
#include "db/Errors.h"
#include "db/Identifier.h"
#include "export/Compressor.h"
#include "export/JsonLinesSink.h"
#include "export/OutputFile.h"
#include "export/SqlSink.h"
#include "export/TextSink.h"
#include "export/XlsxSink.h"

namespace exporter {

QString sqlTableFor(const ExportRequest& request, const ExportItem& item) {
    // A table named in the format overrides the source table; a query with no table named yields
    // an empty string.
    if (!request.format.sqlTable.isEmpty()) return request.format.sqlTable;
    if (const auto* t = std::get_if<TableSource>(&item.source)) return t->table;
    return QString();
}

namespace {

QString sourceText(const ExportRequest& request, const ExportItem& item) {
    QString text = std::holds_alternative<TableSource>(item.source)
                       ? QStringLiteral("table ") + db::quoteIdentifier(std::get<TableSource>(item.source).table)
                       : QStringLiteral("a query");
    // The database is added only when the connection names one, so a table t on database d gives
    // "table " plus quoted t plus " of database " plus quoted d.
    if (!request.connection.database.isEmpty())
        text += QStringLiteral(" of database ") + db::quoteIdentifier(request.connection.database);
    return text;
}

}  // namespace

std::unique_ptr<Sink> makeSink(const ExportRequest& request, const ExportItem& item,
                               const std::vector<db::Column>& columns, OutputFile& out) {
    const FormatOptions& format = request.format;
    std::unique_ptr<Sink> sink;
    switch (format.type) {
        case FileType::Text:
            sink = std::make_unique<TextSink>(out, columns, format, request.separator.toUtf8());
            break;
        case FileType::JsonLines:
            sink = std::make_unique<JsonLinesSink>(out, columns, format);
            break;
        case FileType::Sql: {
            const QString table = sqlTableFor(request, item);
            // This throws before any sink exists, so nothing is made for the item.
            if (table.isEmpty())
                throw core::Failure(db::kErrResultShape,
                                    QStringLiteral("An SQL file of a query needs the name of the table to insert "
                                                   "into (--into NAME)."));
            sink = std::make_unique<SqlSink>(out, columns, table, sourceText(request, item),
                                             format.rowsPerStatement);
            break;
        }
        case FileType::Xlsx:
            if (format.compression != Compression::None)
                throw core::Failure(db::kErrResultShape,
                                    QStringLiteral("A workbook is compressed already: its name ends in .xlsx, "
                                                   "without .gz or .zst."));
            // The workbook returns here, so it skips the compressor below; compression was refused
            // just above.
            return std::make_unique<XlsxSink>(out, columns, format, request.headerLine);
    }
    // Only text, JSON Lines and SQL reach this step, and the compressor gets the format's level
    // and the same output file.
    if (format.compression != Compression::None) out.setFilter(makeCompressor(format.compression,
                                                                              format.compressionLevel, out));
    return sink;
}

}  // namespace exporter
