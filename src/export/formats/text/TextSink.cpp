/*
 * Builds a TextSink: each result column becomes a ColumnKind for the encoder, and the column names
 * and count are kept for the header and for each row.
 */
#include "export/formats/text/TextSink.h"

namespace exporter {

std::vector<ColumnKind> columnKinds(const std::vector<db::Column>& columns) {
    std::vector<ColumnKind> kinds;
    kinds.reserve(columns.size());
    // The encoder looks kinds up by column position, so they must keep the result's column order.
    for (const db::Column& c : columns) kinds.push_back({c.isBinary(), c.isNumeric(), c.type == db::Column::Type::Bit});
    return kinds;
}

TextSink::TextSink(OutputBuffer& out, const std::vector<db::Column>& columns, const FormatOptions& format,
                   QByteArray separator)
    : out_(out),
      names_(columnNames(columns)),
      count_(static_cast<int>(columns.size())),
      writer_(format, std::move(separator), columnKinds(columns)) {}

}  // namespace exporter
