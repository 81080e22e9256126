#pragma once

#include "export/request/KeyNumber.h"

namespace db {
class Connection;
}

namespace exporter {

class ChunkQueue;
struct ChunkedTable;

// How many positions of the first column's scale (KeyScale) the next chunk
// covers: as many as hold a chunk's rows at `rowsPerPosition`, growing at
// most eightfold from `lastStep` (none before the first), at least one.
KeyNumber seekStep(double targetRows, double rowsPerPosition, KeyNumber lastStep);

// The chunks of any key but one ascending integer column: the key's first
// and last values in the bounds (two lookups in its index), and between
// them, by arithmetic on the first column's scale, each chunk's end the key
// the server finds at or past the value reached (one lookup each), in the
// column's collation. The rows per position read so far size the steps;
// before them, the catalogue's count of rows. False, planning nothing, when
// the first column's values cannot be counted.
bool planBySeeking(db::Connection& connection, const ChunkedTable& table, ChunkQueue& queue);

}  // namespace exporter
