#include "export/formats/FileTypes.h"

#include "export/formats/Sink.h"

#include <algorithm>

namespace exporter {

// Each type's entry, defined in its own file under export/types/.
extern const FileTypeSpec kTextFile;
extern const FileTypeSpec kXlsxFile;
extern const FileTypeSpec kJsonLinesFile;
extern const FileTypeSpec kSqlFile;
extern const FileTypeSpec kParquetFile;

const std::vector<FileType>& fileTypes() {
    static const std::vector<FileType> table{
        &kTextFile,
        &kXlsxFile,
        &kJsonLinesFile,
        &kSqlFile,
        &kParquetFile,
    };
    return table;
}

FileType textFileType() { return &kTextFile; }

bool FileTypeSpec::takes(FormatOption option) const {
    return std::find(accepts.begin(), accepts.end(), option) != accepts.end();
}

FileType fileTypeForWord(const QString& word, FormatOptions* format) {
    for (FileType type : fileTypes()) {
        if (word.compare(QLatin1String(type->word), Qt::CaseInsensitive) == 0) return type;
        for (const Preset& preset : type->presets) {
            if (word.compare(QLatin1String(preset.word), Qt::CaseInsensitive) != 0) continue;
            if (format != nullptr) preset.apply(*format);
            return type;
        }
    }
    return nullptr;
}

NamedType typeOfName(const QString& path) {
    NamedType named;
    QString name = path.section(QLatin1Char('/'), -1).toLower();
    if (name.endsWith(QLatin1String(".gz"))) {
        named.compression = Compression::Gzip;
        name.chop(3);
    } else if (name.endsWith(QLatin1String(".zst"))) {
        named.compression = Compression::Zstd;
        name.chop(4);
    }
    for (FileType type : fileTypes())
        for (const char* ending : type->endings)
            if (name.endsWith(QLatin1String(ending))) named.type = type;
    return named;
}

QString dialogFilters() {
    QStringList lines;
    const auto add = [&](const DialogFilter& f) {
        lines << QLatin1String(f.name) + QStringLiteral(" (") + QLatin1String(f.patterns) + QLatin1Char(')');
    };
    for (FileType type : fileTypes()) std::for_each(type->filters.begin(), type->filters.end(), add);
    for (FileType type : fileTypes())
        std::for_each(type->compressedFilters.begin(), type->compressedFilters.end(), add);
    lines << QStringLiteral("All Files (*)");
    return lines.join(QStringLiteral(";;"));
}

QString withChosenEnding(const QString& path, const QString& filterLine) {
    const NamedType named = typeOfName(path);
    if (path.isEmpty() || named.type || named.compression != Compression::None) return path;
    const auto lineOf = [](const DialogFilter& f) {
        return QLatin1String(f.name) + QStringLiteral(" (") + QLatin1String(f.patterns) + QLatin1Char(')');
    };
    for (FileType type : fileTypes()) {
        const bool plainText = type == textFileType();
        for (const auto* filters : {&type->filters, &type->compressedFilters}) {
            for (const DialogFilter& f : *filters) {
                if (lineOf(f) != filterLine || (plainText && filters == &type->filters)) continue;
                // The first pattern's ending: "*.csv.gz *.csv.zst" gives ".csv.gz".
                return path + QString::fromLatin1(f.patterns).section(QLatin1Char(' '), 0, 0).mid(1);
            }
        }
    }
    return path;
}

}  // namespace exporter
