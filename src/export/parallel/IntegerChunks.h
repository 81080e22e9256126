#pragma once

#include "export/request/KeyNumber.h"

namespace exporter {

class ChunkQueue;
struct ChunkedTable;

// How many key values the next chunk covers. Before any range was read, as
// many as the rows a chunk should hold: a unique integer key has at most
// one row per value, so no chunk can be larger. After, by the rows per
// value where the readers are, growing at most eightfold from the last
// step, so a dense stretch after a sparse one costs a few large ranges at
// most (each read in pieces).
KeyNumber nextStep(double targetRows, double rowsPerKey, KeyNumber lastStep);

// The chunks of the table's bounds from `least` to `greatest`, the key's
// first and last values there, found by arithmetic alone: no statement
// reads the table to find where a chunk ends.
void planByArithmetic(const ChunkedTable& table, ChunkQueue& queue, KeyNumber least, KeyNumber greatest);

}  // namespace exporter
