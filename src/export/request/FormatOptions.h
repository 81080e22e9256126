#pragma once

#include "export/output/Compression.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace exporter {

struct FileTypeSpec;

// A kind of file: its entry in the table of file types (export/FileTypes.h).
using FileType = const FileTypeSpec*;

// The delimited text file, the program's own and default type.
FileType textFileType();

// How values are quoted in the file.
enum class Quoting {
    None,    // values as they are
    Needed,  // between double quotes when a reader would misread them
    All,     // every non-NULL value between double quotes
};

// How the bytes of binary, varbinary and blob columns are written.
enum class BinaryEncoding { Raw, Hex, Base64 };

// How a type that compresses its own content (Parquet, page by page)
// compresses it.
enum class ColumnCompression { None, Snappy, Gzip, Zstd };

// Which encodings a Parquet file's columns may take: each chunk the one
// that makes it smallest (delta and split encodings, which readers from
// about 2020 on take), or only a dictionary and PLAIN, for older readers.
enum class ParquetEncoding { Auto, Plain };

// The choices that shape a file beyond where its rows come from; each file
// type takes some of them (FileTypeSpec::accepts).
enum class FormatOption {
    Separator,
    NoHeader,
    Quote,
    Null,
    Lf,
    Bom,
    Binary,
    FormulaGuard,
    LoadData,
    Into,
    RowsPerStatement,
    ParquetEncoding,
};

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
    FileType type = textFileType();
    Compression compression = Compression::None;
    int compressionLevel = 0;  // 0: the compressor's default
    // Parquet: the codec of its pages, and its level (0: the codec's default).
    ColumnCompression columnCompression = ColumnCompression::Zstd;
    int columnCompressionLevel = 0;
    ParquetEncoding parquetEncoding = ParquetEncoding::Auto;
    // The most bytes a Parquet row group holds before it is written; 0: the
    // writer's default. Many files written at once share a budget.
    std::size_t rowGroupBytes = 0;
    // The bytes a Parquet page holds before it is compressed; 0: the
    // writer's default. Many files written at once take smaller pages.
    std::size_t pageBytes = 0;
    // SQL: the table the statements insert into (empty: the source table)
    // and the most rows one statement holds (0: as many as fit).
    QString sqlTable;
    long long rowsPerStatement = 0;

    // What no option sets: smaller pieces than the files' own limits, for
    // tests that look at what happens past them, and the benchmark's way
    // of compressing Parquet pages. The defaults are the files' own.
    struct Tuning {
        long long sheetRows = 0;          // a workbook's rows per sheet; 0: a sheet's limit
        std::size_t rowGroupRows = 0;     // a Parquet row group's rows; 0: the writer's default
        bool pagesOnThread = false;       // Parquet pages compressed on a thread of their own
    } tuning;
};

}  // namespace exporter
