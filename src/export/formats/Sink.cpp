/*
 * Holds column-name helpers that sinks share: the result's names in order, and a check that
 * refuses duplicate names for file types whose keys or columns must be unique.
 */
#include "export/formats/Sink.h"

#include "core/Failure.h"

#include <QSet>

namespace exporter {

QStringList columnNames(const std::vector<db::Column>& columns) {
    QStringList names;
    names.reserve(static_cast<qsizetype>(columns.size()));
    for (const db::Column& c : columns) names << c.name;
    return names;
}

void requireDistinctNames(const std::vector<db::Column>& columns, const QString& why) {
    QSet<QString> seen;
    for (const db::Column& c : columns) {
        // Only the first repeated name is reported. The caller's reason is placed between that
        // name and the advice to use an alias.
        if (seen.contains(c.name))
            throw core::Failure(core::UsageError::DuplicateColumn,
                                QStringLiteral("More than one column is named \"") + c.name + QStringLiteral("\"; ") +
                                    why + QStringLiteral(": give each another name with an alias (\"AS other_name\")."));
        seen.insert(c.name);
    }
}

}  // namespace exporter
