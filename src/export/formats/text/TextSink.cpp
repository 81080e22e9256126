#include "export/formats/text/TextSink.h"

namespace exporter {

QStringList columnNames(const std::vector<db::Column>& columns) {
    QStringList names;
    names.reserve(static_cast<qsizetype>(columns.size()));
    for (const db::Column& c : columns) names << c.name;
    return names;
}

std::vector<ColumnKind> columnKinds(const std::vector<db::Column>& columns) {
    std::vector<ColumnKind> kinds;
    kinds.reserve(columns.size());
    for (const db::Column& c : columns) kinds.push_back({c.isBinary(), c.isNumeric()});
    return kinds;
}

TextSink::TextSink(OutputBuffer& out, const std::vector<db::Column>& columns, const FormatOptions& format,
                   QByteArray separator)
    : out_(out),
      names_(columnNames(columns)),
      count_(static_cast<int>(columns.size())),
      writer_(format, std::move(separator), columnKinds(columns)) {}

}  // namespace exporter
