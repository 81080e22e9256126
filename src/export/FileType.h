#pragma once

#include "export/FormatOptions.h"

#include <QString>

#include <optional>

namespace exporter {

// What a file name says of its content: the type its extension names, if
// any, and the compression of a trailing ".gz" or ".zst".
struct NamedType {
    std::optional<FileType> type;  // .txt and .csv: Text; .jsonl, .sql, .xlsx
    Compression compression = Compression::None;
};
NamedType typeOfName(const QString& path);

// The encoding of binary values in a file that cannot hold raw bytes (JSON
// Lines, a workbook): base64 unless hex is chosen.
inline BinaryEncoding textualBinary(BinaryEncoding chosen) {
    return chosen == BinaryEncoding::Raw ? BinaryEncoding::Base64 : chosen;
}

// The levels each compressor takes, and its default.
struct LevelRange {
    int lowest;
    int highest;
    int standard;
};
LevelRange compressionLevels(Compression compression);

}  // namespace exporter
