#pragma once

#include <QStringList>

namespace exporter {

// A dataset of folders by the values of some columns, as Hive lays them
// out: "year=2024/month=06/part-0001.parquet" under the item's output
// path, which names the dataset's folder. The partition columns are left
// out of the files: their values are in the folders' names.
struct Partitioning {
    QStringList columns;  // in the folders' order, as the user named them
    // Partitions written at once; when one more needs a file, the one
    // written least recently finishes its part, and its later rows go to
    // its next part.
    int openWriters = 64;

    bool active() const { return !columns.isEmpty(); }
};

}  // namespace exporter
