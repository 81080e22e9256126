/*
 * Writes rows in the raw length-prefixed layout and replays a chunk's range of such rows, one at a
 * time, into another sink.
 */
#include "export/formats/RawRowSink.h"

namespace exporter {

void RawRowSink::row(const char* const* values, const unsigned long* lengths) {
    appendRawRow(out_, values, lengths, columns_);
}

void replayRawRows(const FormattedRows& rows, std::size_t first, std::size_t last, std::size_t columns, Sink& sink) {
    const char* const bytes = rows.bytes.bytes().data();
    // begin(last) is where row `last` starts, so only whole rows are replayed.
    forEachRawRow(bytes + rows.begin(first), bytes + rows.begin(last), columns,
                  [&sink](const char* const* values, const unsigned long* lengths) { sink.row(values, lengths); });
}

}  // namespace exporter
