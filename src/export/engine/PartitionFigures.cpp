/*
 * Sums the server's per-value-set counts and checksums into one figure per output folder. A row's
 * folder is built by hiveFolder from its values, one segment per partition column, joined by '/'.
 */
#include "export/engine/PartitionFigures.h"

#include "export/engine/HivePaths.h"

namespace exporter {

std::map<QString, PartitionFigure> partitionFigures(const std::vector<KeyValue>& rows, const QStringList& columns) {
    std::map<QString, PartitionFigure> figures;
    const auto keys = static_cast<std::size_t>(columns.size());
    for (const KeyValue& row : rows) {
        // A row of any other length is skipped; with 2 partition columns, for example, a row must
        // hold exactly 4 values.
        if (row.size() != 2 + keys) continue;
        QString folder;
        for (std::size_t i = 0; i < keys; ++i) {
            if (i > 0) folder += QLatin1Char('/');
            const QByteArray& value = row[2 + i];
            folder += hiveFolder(columns[static_cast<qsizetype>(i)], value.isEmpty() ? nullptr : value.constData(),
                                 static_cast<unsigned long>(value.size()));
        }
        PartitionFigure& figure = figures[folder];
        figure.rows += row[0].toLongLong();
        // XOR does not depend on order, so value sets that share a folder give the same checksum
        // in whatever order the rows arrive.
        figure.checksum ^= row[1].toULongLong();
    }
    return figures;
}

}  // namespace exporter
