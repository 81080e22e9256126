/*
 * Asks the server for a table's columns and checks that a statement's result is what its source
 * asked for: a result set at all and, for chosen table columns, as many of them.
 */
#include "export/source/ResultColumns.h"

#include "core/Failure.h"
#include "db/Connection.h"
#include "db/Operations.h"
#include "db/RecordSet.h"

namespace exporter {

std::function<QStringList()> askTableColumns(db::Connection& connection, const QString& table) {
    connection.send(db::tableColumnsStatement(table));
    // The returned function holds the connection by reference, so the connection must outlive it
    // and its answer must be read in the order the statements were sent.
    return [&connection] { return db::readTableColumns(connection); };
}

std::vector<db::Column> columnsOf(db::Connection& connection, const QString& statement, const Source& source) {
    db::RecordSet shape;
    // LIMIT 0 makes the server describe the columns and send no row.
    shape.Open(statement + QStringLiteral(" LIMIT 0"), connection);
    checkResultShape(shape, source);
    return shape.columns();
}

void raiseNoResultSet() {
    throw core::Failure(core::UsageError::NoResultSet,
                        QStringLiteral("The statement returned no result set, so there are no rows to export."));
}

void checkResultShape(const db::RecordSet& result, const Source& source) {
    if (!result.hasResult()) raiseNoResultSet();
    const auto* table = std::get_if<TableSource>(&source);
    // A query, or a table read with every column, has no chosen count to match.
    if (table == nullptr || table->columns.isEmpty()) return;
    const qsizetype got = result.fieldCount();
    if (got != table->columns.size())
        throw core::Failure(core::UsageError::ColumnCount,
                            QStringLiteral("The statement returned %1 columns where %2 were chosen.")
                                .arg(got)
                                .arg(table->columns.size()));
}

}  // namespace exporter
