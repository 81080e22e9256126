#include "export/SinkFactory.h"

#include "export/TextSink.h"

namespace exporter {

std::unique_ptr<Sink> makeSink(const ExportRequest& request, const std::vector<db::Column>& columns, OutputFile& out) {
    return std::make_unique<TextSink>(out, columns, request.format, request.separator.toUtf8());
}

}  // namespace exporter
