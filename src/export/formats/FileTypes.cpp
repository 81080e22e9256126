/*
 * Holds the table of every file type and answers lookups against it. These cover the type a
 * --format word or a file name picks, the preset a name ending chooses, and the save dialog's
 * filter lines. Each lookup walks fileTypes() in its fixed order. All filter text is built by
 * filterLine, so the lines dialogFilters() writes compare equal to the chosen line that
 * withChosenEnding receives and to what dialogFilterOf returns.
 */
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
    // A function-local static, built once on first use; its order is the dialog's order and
    // decides which match the lookups find.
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
        // The type's own word is tried before its presets, without regard to case; `format`
        // changes only when a preset matches, and with a null `format` the type is still returned.
        if (word.compare(QLatin1String(type->word), Qt::CaseInsensitive) == 0) return type;
        for (const Preset& preset : type->presets) {
            if (word.compare(QLatin1String(preset.word), Qt::CaseInsensitive) != 0) continue;
            if (format != nullptr) preset.apply(*format);
            return type;
        }
    }
    return nullptr;
}

namespace {

// The file's name in lower case without a .gz or .zst, and that compression.
QString nameWithoutCompression(const QString& path, Compression& compression) {
    // Only the last path component counts, in lower case, and only one compression suffix is
    // stripped: "A.CSV.GZ" gives "a.csv" and Gzip.
    QString name = path.section(QLatin1Char('/'), -1).toLower();
    compression = Compression::None;
    if (name.endsWith(QLatin1String(".gz"))) {
        compression = Compression::Gzip;
        name.chop(3);
    } else if (name.endsWith(QLatin1String(".zst"))) {
        compression = Compression::Zstd;
        name.chop(4);
    }
    return name;
}

}  // namespace

NamedType typeOfName(const QString& path) {
    NamedType named;
    const QString name = nameWithoutCompression(path, named.compression);
    for (FileType type : fileTypes())
        for (const char* ending : type->endings)
            if (name.endsWith(QLatin1String(ending))) named.type = type;
    return named;
}

const NamedPreset* presetOfName(const QString& path) {
    Compression compression;
    const QString name = nameWithoutCompression(path, compression);
    for (FileType type : fileTypes())
        for (const NamedPreset& preset : type->namedPresets)
            if (name.endsWith(QLatin1String(preset.ending))) return &preset;
    return nullptr;
}

namespace {

// "Text Files (*.txt)".
QString filterLine(const DialogFilter& f) {
    return QLatin1String(f.name) + QStringLiteral(" (") + QLatin1String(f.patterns) + QLatin1Char(')');
}

}  // namespace

QString dialogFilters() {
    QStringList lines;
    const auto add = [&](const DialogFilter& f) { lines << filterLine(f); };
    // All plain lines come first, then all compressed lines, then the catch-all, joined by ";;" as
    // Qt's file dialogs read them.
    for (FileType type : fileTypes()) std::for_each(type->filters.begin(), type->filters.end(), add);
    for (FileType type : fileTypes())
        std::for_each(type->compressedFilters.begin(), type->compressedFilters.end(), add);
    lines << QStringLiteral("All Files (*)");
    return lines.join(QStringLiteral(";;"));
}

QString withChosenEnding(const QString& path, const QString& chosenLine) {
    const NamedType named = typeOfName(path);
    // An empty path, or a name that already carries a type ending or a compression suffix, is
    // returned unchanged.
    if (path.isEmpty() || named.type || named.compression != Compression::None) return path;
    for (FileType type : fileTypes()) {
        const bool plainText = type == textFileType();
        for (const auto* filters : {&type->filters, &type->compressedFilters}) {
            for (const DialogFilter& f : *filters) {
                // Only the plain-text type's uncompressed lines are skipped, so a bare name chosen
                // under them stays bare, while its compressed lines still add their ending.
                if (filterLine(f) != chosenLine || (plainText && filters == &type->filters)) continue;
                // The first pattern's ending: "*.csv.gz *.csv.zst" gives ".csv.gz".
                return path + QString::fromLatin1(f.patterns).section(QLatin1Char(' '), 0, 0).mid(1);
            }
        }
    }
    return path;
}

QString dialogFilterOf(const QString& path) {
    const QString name = path.section(QLatin1Char('/'), -1).toLower();
    for (FileType type : fileTypes())
        for (const auto* filters : {&type->filters, &type->compressedFilters})
            for (const DialogFilter& f : *filters)
                for (const QString& pattern : QString::fromLatin1(f.patterns).split(QLatin1Char(' ')))
                    if (name.endsWith(pattern.mid(1))) return filterLine(f);
    return QString();
}

}  // namespace exporter
