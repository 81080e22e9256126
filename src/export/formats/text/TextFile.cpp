#include "export/formats/FileTypes.h"
#include "export/formats/text/TextSink.h"

namespace exporter {

// Delimited text: the program's own type, shaped by every text option.
extern const FileTypeSpec kTextFile;
const FileTypeSpec kTextFile{
    .word = "text",
    .endings = {".txt", ".csv"},
    .filters = {{"Text Files", "*.txt"}, {"CSV Files", "*.csv"}},
    .compressedFilters = {{"Compressed Text Files", "*.txt.gz *.txt.zst"},
                          {"Compressed CSV Files", "*.csv.gz *.csv.zst"}},
    .presets = {{"csv", [](FormatOptions& f) { f.quoting = Quoting::Needed; }},
                {"excel",
                 [](FormatOptions& f) {
                     f.quoting = Quoting::Needed;
                     f.byteOrderMark = true;
                     f.formulaGuard = true;
                 }}},
    // Where a name alone chooses, a CSV file's name says it is quoted; a
    // TSV file is the same with a tab between fields.
    .namedPresets = {{".csv", "csv"}, {".tsv", "csv", "\t"}},
    .accepts = {FormatOption::Separator, FormatOption::NoHeader, FormatOption::Quote, FormatOption::Null,
                FormatOption::Lf, FormatOption::Bom, FormatOption::Binary, FormatOption::FormulaGuard,
                FormatOption::LoadData},
    .rawBinary = true,
    .streamCompression = true,
    .makeSink = [](const SinkContext& c) -> std::unique_ptr<Sink> {
        return std::make_unique<TextSink>(c.out, c.columns, c.request.format, c.request.separator.toUtf8());
    },
    .chunkFormatter = [](const ChunkContext& c) -> std::unique_ptr<Sink> {
        return std::make_unique<TextSink>(c.rows.bytes, c.columns, c.request.format, c.request.separator.toUtf8());
    },
};

}  // namespace exporter
