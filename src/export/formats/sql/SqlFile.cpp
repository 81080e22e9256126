#include "core/Failure.h"
#include "db/Identifier.h"
#include "export/formats/FileTypes.h"
#include "export/formats/sql/SqlSink.h"

namespace exporter {
namespace {

// What the file's first comment names as its source.
QString sourceText(const ExportRequest& request, const ExportItem& item) {
    QString text = std::holds_alternative<TableSource>(item.source)
                       ? QStringLiteral("table ") + db::quoteIdentifier(std::get<TableSource>(item.source).table)
                       : QStringLiteral("a query");
    if (!request.connection.database.isEmpty())
        text += QStringLiteral(" of database ") + db::quoteIdentifier(request.connection.database);
    return text;
}

// The table the statements insert into: the chosen one, or the source
// table; empty for a query without one.
QString sqlTableFor(const ExportRequest& request, const ExportItem& item) {
    if (!request.format.sqlTable.isEmpty()) return request.format.sqlTable;
    if (const auto* t = std::get_if<TableSource>(&item.source)) return t->table;
    return QString();
}

template <class Context>
std::unique_ptr<Sink> sqlSinkInto(OutputBuffer& out, const Context& c, FormattedRows* chunk) {
    const QString table = sqlTableFor(c.request, c.item);
    if (table.isEmpty())
        throw core::Failure(core::UsageError::TableNameNeeded,
                            QStringLiteral("An SQL file of a query needs the name of the table to insert into."));
    return std::make_unique<SqlSink>(out, c.columns, table, sourceText(c.request, c.item),
                                     c.request.format.rowsPerStatement, chunk);
}

std::unique_ptr<Sink> makeSqlSink(const SinkContext& c) { return sqlSinkInto(c.out, c, nullptr); }

std::unique_ptr<Sink> makeSqlChunkSink(const ChunkContext& c) { return sqlSinkInto(c.rows.bytes, c, &c.rows); }

}  // namespace

// INSERT statements that load back through the mariadb client.
extern const FileTypeSpec kSqlFile;
const FileTypeSpec kSqlFile{
    .word = "sql",
    .endings = {".sql"},
    .filters = {{"SQL Files", "*.sql"}},
    .compressedFilters = {{"Compressed SQL Files", "*.sql.gz *.sql.zst"}},
    .accepts = {FormatOption::Into, FormatOption::RowsPerStatement},
    .streamCompression = true,
    // Loaded on a server in another zone, the values stay the same instants.
    .timestampsInUtc = true,
    .makeSink = makeSqlSink,
    .chunkFormatter = makeSqlChunkSink,
};

}  // namespace exporter
