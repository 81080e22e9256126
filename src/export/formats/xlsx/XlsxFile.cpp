/*
 * Registers the workbook file type. Its sink refuses any compression, since the file is zipped
 * already. Parallel chunks are kept as raw rows, and the workbook sink turns them into cells when
 * it merges them.
 */
#include "core/Failure.h"
#include "export/formats/FileTypes.h"
#include "export/formats/RawRowSink.h"
#include "export/formats/xlsx/XlsxSink.h"

namespace exporter {

// An Excel workbook: typed cells, compressed already.
extern const FileTypeSpec kXlsxFile;
const FileTypeSpec kXlsxFile{
    .word = "xlsx",
    .endings = {".xlsx"},
    .filters = {{"Excel Workbooks", "*.xlsx"}},
    .accepts = {FormatOption::NoHeader, FormatOption::Binary},
    .binaryBytes = true,
    .makeSink = [](const SinkContext& c) -> std::unique_ptr<Sink> {
        if (c.request.format.compression != Compression::None)
            throw core::Failure(core::UsageError::CompressedWorkbook,
                                QStringLiteral("A workbook is compressed already: its name ends in .xlsx, without "
                                               ".gz or .zst."));
        return std::make_unique<XlsxSink>(c.out, c.localPath, c.columns, c.request.format, c.request.headerLine,
                                          c.request.format.tuning.sheetRows);
    },
    .chunkFormatter = [](const ChunkContext& c) -> std::unique_ptr<Sink> {
        // Raw values rather than finished bytes: only the one workbook sink can write cells, so it
        // replays these rows itself.
        return std::make_unique<RawRowSink>(c.rows.bytes, c.columns.size());
    },
};

}  // namespace exporter
