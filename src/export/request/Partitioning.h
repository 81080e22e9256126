#pragma once

#include <QStringList>

#include <cstddef>

namespace exporter {

// A dataset of folders by the values of some columns, as Hive lays them
// out: "year=2024/month=06/part-0001.parquet" under the item's output
// path, which names the dataset's folder. The partition columns are left
// out of the files: their values are in the folders' names.
struct Partitioning {
    QStringList columns;  // in the folders' order, as the user named them
    // Partitions written at once. A row of another partition waits in
    // memory, up to `heldBytes` for all of them; past that the partitions
    // holding most get a writer each, and the one written least recently
    // finishes its part to make room (its later rows wait, then go to its
    // next part). Without room to wait (0), a row that finds no writer
    // takes the least recent one's place at once.
    int openWriters = 64;
    std::size_t heldBytes = std::size_t{32} << 20;

    bool active() const { return !columns.isEmpty(); }
};

}  // namespace exporter
