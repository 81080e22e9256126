/*
 * Works out an output file's compression and content type from its name's extensions, and gives
 * each compressor's range of levels with its default.
 */
#include "export/FileType.h"

#include <zstd.h>

namespace exporter {

NamedType typeOfName(const QString& path) {
    NamedType named;
    // Only the last path segment, lowercased, is tested, and the compression suffix is removed
    // first: "Rows.CSV.gz" gives Gzip and then Text.
    QString name = path.section(QLatin1Char('/'), -1).toLower();
    if (name.endsWith(QLatin1String(".gz"))) {
        named.compression = Compression::Gzip;
        name.chop(3);
    } else if (name.endsWith(QLatin1String(".zst"))) {
        named.compression = Compression::Zstd;
        name.chop(4);
    }
    if (name.endsWith(QLatin1String(".txt")) || name.endsWith(QLatin1String(".csv")))
        named.type = FileType::Text;
    else if (name.endsWith(QLatin1String(".jsonl")))
        named.type = FileType::JsonLines;
    else if (name.endsWith(QLatin1String(".sql")))
        named.type = FileType::Sql;
    else if (name.endsWith(QLatin1String(".xlsx")))
        named.type = FileType::Xlsx;
    // A name with no known extension leaves type empty.
    return named;
}

LevelRange compressionLevels(Compression compression) {
    switch (compression) {
        case Compression::Gzip:
            return {1, 9, 6};
        case Compression::Zstd:
            return {1, ZSTD_maxCLevel(), ZSTD_CLEVEL_DEFAULT};
        case Compression::None:
            break;
    }
    // Without compression there are no levels, so all three are 0.
    return {0, 0, 0};
}

}  // namespace exporter
