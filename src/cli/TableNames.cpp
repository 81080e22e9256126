/*
 * Asks the login's server for its tables and turns a table name it lacks into a "did you mean"
 * hint drawn from that list.
 */
#include "cli/TableNames.h"

#include "cli/Suggestion.h"
#include "core/Failure.h"
#include "db/Connection.h"
#include "db/Operations.h"

namespace cli {

QStringList tablesOf(const db::ConnectionParams& login) {
    try {
        db::Connection connection;
        connection.open(login);
        return db::exportableTables(connection, true);
    } catch (const core::Failure&) {
        return {};
    }
}

QString missingTableHint(const exporter::ExportRequest& request, const QStringList& tables) {
    for (const exporter::ExportItem& item : request.items) {
        const auto* source = std::get_if<exporter::TableSource>(&item.source);
        // Query items and names the server has are skipped; the first close name ends the search.
        if (source == nullptr || tables.contains(source->table)) continue;
        const QString meant = closestTo(source->table, tables);
        if (!meant.isEmpty()) return QStringLiteral("; did you mean ") + meant + QLatin1Char('?');
    }
    return QString();
}

}  // namespace cli
