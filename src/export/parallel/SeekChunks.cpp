#include "export/parallel/SeekChunks.h"

#include "export/parallel/ChunkQueue.h"
#include "export/parallel/ChunkReader.h"
#include "export/parallel/KeyScale.h"
#include "export/source/TableKey.h"

#include <algorithm>

namespace exporter {
namespace {

// Far beyond any scale's range, and far from overflowing.
constexpr KeyNumber kMostSeekStep = KeyNumber(1) << 100;
// Chunks the bounds are taken to hold before any is read, when the
// catalogue has not counted the table's rows.
constexpr double kGuessedChunks = 64;

// The cuts between positions `from` and `to` of the bounds' first and last
// key values.
void cutBetween(db::Connection& connection, const ChunkedTable& table, ChunkQueue& queue, const KeyScale& scale,
                KeyNumber from, KeyNumber to) {
    const double guessedRows = table.rows > 0 ? table.rows : kGuessedChunks * double(rowsPerChunk(table, 0));
    const double guess = guessedRows / (double(std::max<KeyNumber>(to - from, 0)) + 1);
    std::optional<KeyValue> lower = table.bounds.after;
    KeyNumber reached = from;
    KeyNumber step = 0;
    for (;;) {
        const double measured = queue.rowsPerKey();
        step = seekStep(double(rowsPerChunk(table, queue.bytesPerRow())), measured >= 0 ? measured : guess, step);
        KeyRange chunk = table.bounds;
        chunk.after = lower;
        std::optional<KeyValue> upper;
        if (to - reached > step) upper = keyValueOf(connection, table.query.keyFrom(chunk, scale.valueAt(reached + step)));
        if (!upper) {
            if (!queue.plan(std::move(chunk))) return;
            break;
        }
        chunk.upTo = upper;
        // A key past a gap: the next step starts from it.
        const KeyNumber at = std::max(reached + step, scale.position(upper->front()));
        if (!queue.plan(std::move(chunk), double(at - reached))) return;
        reached = at;
        lower = std::move(upper);
    }
    queue.planned();
}

}  // namespace

KeyNumber seekStep(double targetRows, double rowsPerPosition, KeyNumber lastStep) {
    const KeyNumber most = lastStep > 0 ? std::min(kMostSeekStep, lastStep * 8) : kMostSeekStep;
    if (rowsPerPosition <= 0) return most;
    const double wanted = std::min(targetRows / rowsPerPosition, double(most));
    return std::clamp(static_cast<KeyNumber>(wanted), KeyNumber(1), most);
}

bool planBySeeking(db::Connection& connection, const ChunkedTable& table, ChunkQueue& queue) {
    const std::optional<KeyValue> first = keyValueOf(connection, table.query.keyEdge(table.bounds, false));
    const std::optional<KeyValue> last =
        first ? keyValueOf(connection, table.query.keyEdge(table.bounds, true)) : std::nullopt;
    if (!first || !last) {
        // No row in the bounds: one chunk, that reads none.
        if (queue.plan(table.bounds)) queue.planned();
        return true;
    }
    const auto scale = KeyScale::between(table.bounds.key.front(), first->front(), last->front());
    if (!scale) return false;
    cutBetween(connection, table, queue, *scale, scale->position(first->front()), scale->position(last->front()));
    return true;
}

}  // namespace exporter
