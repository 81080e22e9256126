#pragma once

#include "db/Column.h"
#include "export/request/ExportRequest.h"
#include "export/request/FormatOptions.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace exporter {

class OutputFile;
class Sink;
struct FormattedRows;

// What a sink is made for: one item's result, written into its file.
struct SinkContext {
    const ExportRequest& request;
    const ExportItem& item;
    const std::vector<db::Column>& columns;
    OutputFile& file;
};

// What a chunk sink is made for: one item's result, formatted apart.
struct ChunkContext {
    const ExportRequest& request;
    const ExportItem& item;
    const std::vector<db::Column>& columns;
    FormattedRows& rows;
};

// One line of the save dialog's list of types: "Text Files (*.txt)".
struct DialogFilter {
    const char* name;
    const char* patterns;
};

// Another --format word for a type: the type with some options preset.
struct Preset {
    const char* word;
    void (*apply)(FormatOptions& format);
};

// One kind of file, everything the program knows of it in one place (each
// type defines its entry in a file of its own, export/types/): its --format
// word, the name endings that pick it, the save dialog's lines, which
// options it takes, and the sink that writes it.
struct FileTypeSpec {
    const char* word;                    // --format's word; the copied command line spells it so
    std::vector<const char*> endings{};    // lower case, with the dot; the first names new files
    std::vector<DialogFilter> filters{};   // uncompressed, in the dialog's order
    std::vector<DialogFilter> compressedFilters{};  // its .gz and .zst forms, when it takes them
    std::vector<Preset> presets{};         // further --format words for this type
    std::vector<FormatOption> accepts{};   // the format options that shape it
    bool rawBinary = false;              // binary values may be written as raw bytes
    bool streamCompression = false;      // the whole file may go through gzip or zstd
    bool timestampsInUtc = false;        // TIMESTAMP values are read in UTC, as instants
    // --output-compression chooses how the type compresses its own content
    // (FormatOptions::columnCompression) instead of the whole file.
    bool columnCompression = false;
    // Why --binary, or compression, does not apply, where the type refuses them.
    const char* binaryRefusal = nullptr;
    const char* compressionRefusal = nullptr;
    // Why the type's bytes do not go to a terminal, where they do not.
    const char* terminalRefusal = nullptr;
    // The sink that writes the type, and the compressor in front of its file
    // when one is chosen. Throws core::Failure when the result cannot be
    // written this way (columns of one name where names must differ, ...).
    std::unique_ptr<Sink> (*makeSink)(const SinkContext& context) = nullptr;
    // The sink that formats a chunk of rows on a reading thread into
    // `rows`, for the file's sink to put in its place (Sink::formatted).
    std::unique_ptr<Sink> (*makeChunkSink)(const ChunkContext& context) = nullptr;

    bool takes(FormatOption option) const;
};

// Every file type, in the save dialog's order: the table, one line a type.
const std::vector<FileType>& fileTypes();

// The type --format names (a type's word or one of its presets), with the
// preset applied to `format`; nullptr for a word no type knows.
FileType fileTypeForWord(const QString& word, FormatOptions* format = nullptr);

// What a file name says of its content: the type its ending names, if any,
// and the compression of a trailing ".gz" or ".zst".
struct NamedType {
    std::optional<FileType> type;
    Compression compression = Compression::None;
};
NamedType typeOfName(const QString& path);

// The save dialog's filter: each type's lines, then their compressed forms,
// then all files.
QString dialogFilters();

// `path` as the save dialog's chosen line has it written: a name whose
// ending names no type gets the line's own ending when the line is another
// type's than delimited text (which a name without an ending is written
// as anyway), e.g. "orders" under "Excel Workbooks (*.xlsx)" becomes
// "orders.xlsx".
QString withChosenEnding(const QString& path, const QString& filterLine);

// What the file type writes for the request's item: the type's sink for the
// result's columns, with the compressor chosen in front of the file.
std::unique_ptr<Sink> makeSink(const SinkContext& context);

}  // namespace exporter
