#pragma once

#include <QByteArray>
#include <QString>

namespace exporter {

// How values are quoted in the file.
enum class Quoting {
    None,    // values as they are
    Needed,  // between double quotes when a reader would misread them
    All,     // every non-NULL value between double quotes
};

// How the bytes of binary, varbinary and blob columns are written.
enum class BinaryEncoding { Raw, Hex, Base64 };

// What kind of file the rows become.
enum class FileType {
    Text,       // delimited text, by the options below
    JsonLines,  // one JSON object per row
    Sql,        // INSERT statements
    Xlsx,       // an Excel workbook
};

// How the file's bytes are compressed on their way to the disk.
enum class Compression { None, Gzip, Zstd };

// The file's format beyond separator and header line. The defaults give
// the plain format byte for byte: no quotes, NULL as nothing, CR LF, no
// byte-order mark, binary values as their raw bytes.
struct FormatOptions {
    Quoting quoting = Quoting::None;
    QByteArray nullText;  // UTF-8
    bool crlf = true;     // false: LF alone
    bool byteOrderMark = false;
    BinaryEncoding binary = BinaryEncoding::Raw;
    bool formulaGuard = false;  // a leading ' before text a spreadsheet would run

    // The kind of file; the options above shape delimited text only.
    FileType type = FileType::Text;
    Compression compression = Compression::None;
    int compressionLevel = 0;  // 0: the compressor's default
    // SQL: the table the statements insert into (empty: the source table)
    // and the most rows one statement holds (0: as many as fit).
    QString sqlTable;
    long long rowsPerStatement = 0;

    bool isPlain() const {
        return quoting == Quoting::None && nullText.isEmpty() && crlf && !byteOrderMark &&
               binary == BinaryEncoding::Raw && !formulaGuard;
    }
};

}  // namespace exporter
