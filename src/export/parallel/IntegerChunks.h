#pragma once

#include <QByteArray>

#include <optional>

namespace exporter {

class ChunkQueue;
struct ChunkedTable;

// A value of a single integer key, as the planner counts: every integer
// type's values, and any sum of two of them, fit.
__extension__ typedef __int128 KeyNumber;

// The key's value as the server writes it; none when it is not a plain
// decimal integer.
std::optional<KeyNumber> keyNumber(const QByteArray& text);
QByteArray keyText(KeyNumber value);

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
