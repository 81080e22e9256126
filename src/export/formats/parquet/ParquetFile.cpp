#include "core/Failure.h"
#include "export/formats/FileTypes.h"
#include "export/formats/parquet/ParquetSink.h"
#include "export/formats/RawRowSink.h"

namespace exporter {

// A Parquet file: typed columns that DuckDB, Spark and pandas read as the
// server typed them, compressed page by page.
extern const FileTypeSpec kParquetFile;
const FileTypeSpec kParquetFile{
    .word = "parquet",
    .endings = {".parquet"},
    .filters = {{"Parquet Files", "*.parquet"}},
    .accepts = {FormatOption::ParquetEncoding},
    // Instants, as the file's TIMESTAMP columns hold them.
    .timestampsInUtc = true,
    .columnCompression = true,
    .binaryBytes = true,
    .makeSink = [](const SinkContext& c) -> std::unique_ptr<Sink> {
        if (c.request.format.compression != Compression::None)
            throw core::Failure(core::UsageError::CompressedParquet,
                                QStringLiteral("A Parquet file compresses its pages itself: its name ends in "
                                               ".parquet, without .gz or .zst."));
        return std::make_unique<ParquetSink>(c.out, c.columns, c.request.format);
    },
    .chunkFormatter = [](const ChunkContext& c) -> std::unique_ptr<Sink> {
        return std::make_unique<RawRowSink>(c.rows.bytes, c.columns.size());
    },
};

}  // namespace exporter
