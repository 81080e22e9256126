/*
 * Registers the JSON Lines file type: its word, ending, dialog filters, whole-stream compression
 * and binary option. The same JsonLinesSink serves both the output file and chunk formatting on
 * reading threads. In the chunk case it writes into the chunk's own bytes.
 */
#include "export/formats/FileTypes.h"
#include "export/formats/jsonl/JsonLinesSink.h"

namespace exporter {

// JSON Lines: an object per row, typed values.
extern const FileTypeSpec kJsonLinesFile;
const FileTypeSpec kJsonLinesFile{
    .word = "jsonl",
    .endings = {".jsonl"},
    .filters = {{"JSON Lines Files", "*.jsonl"}},
    .compressedFilters = {{"Compressed JSON Lines Files", "*.jsonl.gz *.jsonl.zst"}},
    .accepts = {FormatOption::Binary},
    .streamCompression = true,
    .makeSink = [](const SinkContext& c) -> std::unique_ptr<Sink> {
        return std::make_unique<JsonLinesSink>(c.out, c.columns, c.request.format);
    },
    .chunkFormatter = [](const ChunkContext& c) -> std::unique_ptr<Sink> {
        return std::make_unique<JsonLinesSink>(c.rows.bytes, c.columns, c.request.format);
    },
};

}  // namespace exporter
