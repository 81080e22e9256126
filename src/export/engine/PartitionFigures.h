#pragma once

#include "export/request/KeyRange.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace exporter {

// What the server says of the rows of one partition folder of a dataset.
struct PartitionFigure {
    long long rows = 0;
    quint64 checksum = 0;  // the XOR of its rows' CRC32s

    QString checksumText() const { return QString::number(checksum); }
};

// The rows of TableQuery::partitionChecksum (count, checksum, then a value
// per partition column) summed by the folder each value set is written to:
// the folder joins what the server keeps apart (NULL and the empty value),
// and rows' sums join by XOR.
std::map<QString, PartitionFigure> partitionFigures(const std::vector<KeyValue>& rows, const QStringList& columns);

}  // namespace exporter
