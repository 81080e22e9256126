/*
 * Cuts a single integer key into chunks by arithmetic on its values, turning key text into numbers
 * and back. Each chunk's width in key values comes from nextStep, fed by the rows a chunk should
 * hold and the rows per key value the queue has measured.
 */
#include "export/parallel/IntegerChunks.h"

#include "export/parallel/ChunkQueue.h"
#include "export/parallel/ChunkReader.h"

#include <algorithm>

namespace exporter {
namespace {

// Far beyond any key's range, and far from overflowing.
constexpr KeyNumber kMostStep = KeyNumber(1) << 100;

}  // namespace

std::optional<KeyNumber> keyNumber(const QByteArray& text) {
    const bool negative = text.startsWith('-');
    const qsizetype first = negative ? 1 : 0;
    // At most 20 digits, the length of the largest unsigned 64-bit value. An empty string or a
    // lone sign is refused.
    if (text.size() <= first || text.size() - first > 20) return std::nullopt;
    KeyNumber value = 0;
    for (qsizetype i = first; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

QByteArray keyText(KeyNumber value) {
    // The loop below writes no digit for zero.
    if (value == 0) return QByteArrayLiteral("0");
    const bool negative = value < 0;
    QByteArray digits;
    for (KeyNumber rest = negative ? -value : value; rest > 0; rest /= 10)
        digits.prepend(char('0' + int(rest % 10)));
    return negative ? '-' + digits : digits;
}

KeyNumber nextStep(double targetRows, double rowsPerKey, KeyNumber lastStep) {
    const auto least = static_cast<KeyNumber>(std::max(1.0, targetRows));
    if (lastStep <= 0 || rowsPerKey < 0) return least;
    // Example: a target of 5000 rows, 0.1 rows per value and a last step of 5000 want 50,000
    // values, but the step is capped at 40,000.
    const KeyNumber most = std::min(kMostStep, lastStep * 8);
    if (rowsPerKey == 0) return std::max(least, most);
    const double wanted = std::min(targetRows / rowsPerKey, double(most));
    return std::clamp(static_cast<KeyNumber>(wanted), least, std::max(least, most));
}

void planByArithmetic(const ChunkedTable& table, ChunkQueue& queue, KeyNumber least, KeyNumber greatest) {
    std::optional<KeyValue> lower = table.bounds.after;
    KeyNumber reached = least - 1;  // the last value planned
    KeyNumber step = 0;
    for (;;) {
        step = nextStep(double(rowsPerChunk(table, queue.bytesPerRow())), queue.rowsPerKey(), step);
        // Example, values 1 to 12,000 in steps of 5000: ranges end at 5000 and at 10,000. The last
        // one takes the remaining 2000 values and keeps the bounds' own upper end.
        const bool last = greatest - reached <= step;
        KeyRange chunk = table.bounds;
        chunk.after = lower;
        if (!last) chunk.upTo = KeyValue{keyText(reached + step)};
        const KeyNumber span = last ? greatest - reached : step;
        if (!queue.plan(std::move(chunk), double(span))) return;
        if (last) break;
        reached += step;
        lower = KeyValue{keyText(reached)};
    }
    queue.planned();
}

}  // namespace exporter
