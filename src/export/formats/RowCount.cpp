/*
 * Counts the rows of a written file, either by its line ends or from a Parquet footer's metadata,
 * and maps each counting way to its word and back. countRows opens the file and picks the way. A
 * line count has the header lines taken off, and any failure to open or read gives no count.
 */
#include "export/formats/RowCount.h"

#include "parquet/Footer.h"

#include <QFile>

#include <array>
#include <cstring>
#include <vector>

namespace exporter {
namespace {

// Reads 1,048,576 bytes at a time.
constexpr qint64 kChunk = 1 << 20;

// Line ends, and for Quoted only those outside double quotes (a doubled
// quote inside a value turns the state twice).
std::optional<long long> countLines(QFile& file, bool quoted) {
    std::vector<char> buffer(kChunk);
    long long lines = 0;
    bool inQuotes = false;
    for (;;) {
        const qint64 n = file.read(buffer.data(), kChunk);
        if (n < 0) return std::nullopt;
        // A last line that has no '\n' is not counted.
        if (n == 0) return lines;
        for (qint64 i = 0; i < n; ++i) {
            const char c = buffer[std::size_t(i)];
            // inQuotes carries over from one read to the next, so a quoted value that spans two
            // reads is still counted correctly.
            if (quoted && c == '"') inQuotes = !inQuotes;
            else if (c == '\n' && !inQuotes) ++lines;
        }
    }
}

std::optional<long long> footerRows(QFile& file) {
    const qint64 size = file.size();
    std::array<char, 8> tail{};
    // Parquet files end in a 4-byte footer length and "PAR1"; 12 bytes is the least that can also
    // hold the leading "PAR1".
    if (size < 12 || !file.seek(size - 8) || file.read(tail.data(), 8) != 8 || std::memcmp(tail.data() + 4, "PAR1", 4) != 0)
        return std::nullopt;
    quint32 length = 0;
    // The length is little-endian: tail bytes 10 00 00 00 give 16.
    for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(tail[std::size_t(i)]);
    // The footer must fit between the leading 4-byte magic and the trailing 8 bytes.
    if (qint64(length) > size - 12 || !file.seek(size - 8 - qint64(length))) return std::nullopt;
    const QByteArray metadata = file.read(length);
    if (metadata.size() != qsizetype(length)) return std::nullopt;
    const long long rows =
        parquet::footerRows(reinterpret_cast<const std::uint8_t*>(metadata.constData()), std::size_t(length));
    if (rows < 0) return std::nullopt;
    return rows;
}

}  // namespace

QString countingWord(RowCounting counting) {
    switch (counting) {
        case RowCounting::Lines: return QStringLiteral("lines");
        case RowCounting::Quoted: return QStringLiteral("quoted lines");
        case RowCounting::Parquet: return QStringLiteral("parquet footer");
        case RowCounting::None: break;
    }
    return QString();
}

RowCounting countingOfWord(const QString& word) {
    // None has no word, so an unknown word, or an empty one, maps to None.
    for (const RowCounting c : {RowCounting::Lines, RowCounting::Quoted, RowCounting::Parquet})
        if (word == countingWord(c)) return c;
    return RowCounting::None;
}

std::optional<long long> countRows(const QString& path, RowCounting counting, int headerLines) {
    QFile file(path);
    if (counting == RowCounting::None || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    if (counting == RowCounting::Parquet) return footerRows(file);
    const std::optional<long long> lines = countLines(file, counting == RowCounting::Quoted);
    if (!lines) return std::nullopt;
    // With 101 line ends and one header line, this gives 100 rows.
    return *lines - headerLines;
}

}  // namespace exporter
