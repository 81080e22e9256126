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

class OutputBuffer;
class Sink;
struct FormattedRows;

// What a sink is made for: one item's result, written into the buffer of
// its file, and where a library may write that file by name (empty when it
// must write the bytes into the buffer: a pipe, a compressed file).
struct SinkContext {
    const ExportRequest& request;
    const ExportItem& item;
    const std::vector<db::Column>& columns;
    OutputBuffer& out;
    QByteArray localPath = {};
};

// What a chunk formatter is made for: one item's result, formatted apart.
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

// A name ending that chooses one of the type's presets where the name alone
// says what the file is (stavrix-export without --format): ".csv" is CSV.
struct NamedPreset {
    const char* ending;                // lower case, with the dot, before any .gz or .zst
    const char* preset;                // the preset's --format word
    const char* separator = nullptr;   // and the separator it chooses, if any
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
    std::vector<NamedPreset> namedPresets{};  // name endings that choose a preset
    std::vector<FormatOption> accepts{};   // the format options that shape it
    bool rawBinary = false;              // binary values may be written as raw bytes
    bool streamCompression = false;      // the whole file may go through gzip or zstd
    bool timestampsInUtc = false;        // TIMESTAMP values are read in UTC, as instants
    // --output-compression chooses how the type compresses its own content
    // (FormatOptions::columnCompression) instead of the whole file.
    bool columnCompression = false;
    // Its bytes are no text for a terminal to show.
    bool binaryBytes = false;
    // The sink that writes the type. Throws core::Failure when the result
    // cannot be written this way (columns of one name where names must
    // differ, ...).
    std::unique_ptr<Sink> (*makeSink)(const SinkContext& context) = nullptr;
    // A type that can be read over several connections at once: the sink
    // that formats a chunk of rows on a reading thread into `rows`, which
    // the file's sink puts in its place (Sink::merger()). None: the type is
    // read over one connection.
    std::unique_ptr<Sink> (*chunkFormatter)(const ChunkContext& context) = nullptr;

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

// The preset the name's ending chooses (".csv", ".tsv.gz"), if any.
const NamedPreset* presetOfName(const QString& path);

// The save dialog's filter: each type's lines, then their compressed forms,
// then all files.
QString dialogFilters();

// `path` as the save dialog's chosen line has it written: a name whose
// ending names no type gets the line's own ending when the line is another
// type's than delimited text (which a name without an ending is written
// as anyway), e.g. "orders" under "Excel Workbooks (*.xlsx)" becomes
// "orders.xlsx".
QString withChosenEnding(const QString& path, const QString& chosenLine);

// The save dialog's line of the type the name's ending names ("x.csv.gz":
// "Compressed CSV Files (*.csv.gz *.csv.zst)"); empty for a name that names
// none.
QString dialogFilterOf(const QString& path);


}  // namespace exporter
