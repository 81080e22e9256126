/*
 * Builds output file names from a template. fileNameFor percent-encodes table and database names
 * byte by byte and fills in {table} and {database}. When the name is too long, or when asked, it
 * cuts the table part on a safe boundary and appends "~" and eight hex digits of its SHA-1.
 * tableFiles applies that to a list, hashes names that clash only in case, and rejects exact or
 * case-folded duplicates and unusable names. numberedPath inserts a shard, part or run value
 * before the recognised file-type ending; spreadPath and runPath build on it, and partNumberOf
 * reads a part number back by rebuilding the name.
 */
#include "export/engine/FileNames.h"

#include "export/formats/FileTypes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>

#include <algorithm>
#include <climits>

namespace exporter {
namespace {

const QString kTable = QStringLiteral("{table}");
const QString kDatabase = QStringLiteral("{database}");
const QString kPart = QStringLiteral("{part}");
const QString kShard = QStringLiteral("{shard}");
// {run} is not among the placeholders nameTemplateError accepts; only runPath replaces it.
const QString kRun = QStringLiteral("{run}");

// Longest file name, in bytes: the file system's limit less what the hidden
// temporary name beside it adds (".", ".", and up to 13 random letters).
constexpr qsizetype kMaxName = NAME_MAX - 15;

// "~" and eight hex digits.
constexpr qsizetype kHashLength = 9;

bool needsEncoding(unsigned char c, bool first) {
    // Only a leading "." is encoded, so ".x" becomes "%2Ex" while "a.b" stays as it is.
    return c == '%' || c == '/' || c < 0x20 || c == 0x7f || (first && c == '.');
}

// A table or database name as part of a file name: the bytes a file name
// cannot hold as they are (and "%" itself, so nothing else reads the same)
// as "%" and two hex digits.
QByteArray encode(const QString& value) {
    const QByteArray bytes = value.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (needsEncoding(c, i == 0)) {
            out += '%';
            // Bytes of 0x80 and above pass through, so UTF-8 text stays readable. A tab, 0x09,
            // gives "9", which is padded to "09", so the output is "%09".
            out += QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

QByteArray shortHash(const QString& table) {
    // The "~" and the first eight hex digits make the kHashLength of 9.
    return '~' + QCryptographicHash::hash(table.toUtf8(), QCryptographicHash::Sha1).toHex().left(kHashLength - 1);
}

// The first `length` bytes of an encoded name, or fewer: never half a
// "%XX" nor half a UTF-8 character.
QByteArray cut(const QByteArray& encoded, qsizetype length) {
    // For example, cutting "ab%2Fc" at 4 stops on "F", and the "%" two bytes back pulls the end to
    // 2, giving "ab". A negative length gives nothing. The loop below backs off UTF-8 continuation
    // bytes so the cut lands on a lead byte.
    if (length >= encoded.size()) return encoded;
    qsizetype end = std::max<qsizetype>(length, 0);
    while (end > 0 && (static_cast<unsigned char>(encoded[end]) & 0xC0) == 0x80) --end;
    // "%" starts every escape and is never part of one.
    if (end >= 1 && encoded[end - 1] == '%')
        end -= 1;
    else if (end >= 2 && encoded[end - 2] == '%')
        end -= 2;
    return encoded.left(end);
}

QByteArray fill(const QString& nameTemplate, const QByteArray& database, const QByteArray& table) {
    QByteArray out = nameTemplate.toUtf8();
    out.replace(kDatabase.toUtf8(), database);
    out.replace(kTable.toUtf8(), table);
    return out;
}

}  // namespace

QString fileExtension(const ExportRequest& request) {
    // The format's first ending without its leading dot, then the compression's suffix.
    QString extension = QLatin1String(request.format.type->endings.front()).mid(1);
    switch (request.format.compression) {
        case Compression::None: break;
        case Compression::Gzip: extension += QStringLiteral(".gz"); break;
        case Compression::Zstd: extension += QStringLiteral(".zst"); break;
    }
    return extension;
}

QString defaultNameTemplate(const ExportRequest& request) { return kTable + QLatin1Char('.') + fileExtension(request); }

QString nameTemplateError(const QString& t) {
    if (t.isEmpty()) return QStringLiteral("the file name is empty.");
    if (t.contains(QLatin1Char('/')))
        return QStringLiteral("it names a file, not a folder: give the folder apart.");
    // Each "{" is checked up to the next "}": "{table}.{part}.csv" passes and "{name}" fails. Text
    // outside the braces and a stray "}" are not checked.
    for (qsizetype i = t.indexOf(QLatin1Char('{')); i >= 0; i = t.indexOf(QLatin1Char('{'), i + 1)) {
        const qsizetype close = t.indexOf(QLatin1Char('}'), i);
        if (close < 0)
            return QStringLiteral("a \"{\" is not closed; the placeholders are {table}, {database}, {part} and "
                                  "{shard}.");
        const QString placeholder = t.mid(i, close - i + 1);
        if (placeholder != kTable && placeholder != kDatabase && placeholder != kPart && placeholder != kShard)
            return QStringLiteral("unknown placeholder \"%1\"; use {table}, {database}, {part} and {shard}.")
                .arg(placeholder);
    }
    return {};
}

QString fileNameFor(const QString& nameTemplate, const QString& database, const QString& table, bool hashed) {
    const QByteArray db = encode(database);
    QByteArray part = encode(table);
    QByteArray name = fill(nameTemplate, db, part);
    if (hashed || name.size() > kMaxName) {
        const qsizetype uses = nameTemplate.count(kTable);
        const qsizetype fixed = fill(nameTemplate, db, QByteArray()).size();
        // The room is shared evenly among each use of {table}. With NAME_MAX at 255, kMaxName is
        // 240, and "{table}.csv" leaves (240-4)/1-9 = 227 bytes of table before the 9-byte hash. A
        // template without {table} gets a room of 0.
        const qsizetype room = uses > 0 ? (kMaxName - fixed) / uses - kHashLength : 0;
        part = cut(part, room) + shortHash(table);
        name = fill(nameTemplate, db, part);
    }
    return QString::fromUtf8(name);
}

bool tableFiles(const QString& folder, const QString& nameTemplate, const QString& database, const QStringList& tables,
                QStringList& paths, QString& error) {
    QStringList names;
    for (const QString& table : tables) names << fileNameFor(nameTemplate, database, table);
    // Apart by their bytes, but one file where case does not count.
    QHash<QString, QList<qsizetype>> folded;
    // Tables are grouped by their case-folded names. Within a group, only names that are unique
    // byte for byte get the hash. "Users" and "users" each get their own table's hash, while exact
    // duplicates keep their names so the pass below reports them.
    for (qsizetype i = 0; i < names.size(); ++i) folded[names[i].toCaseFolded()] << i;
    for (const QList<qsizetype>& same : folded) {
        if (same.size() < 2) continue;
        for (const qsizetype i : same)
            if (names.count(names[i]) == 1) names[i] = fileNameFor(nameTemplate, database, tables[i], true);
    }
    QHash<QString, qsizetype> seen;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        // A hashed name can still be too long when the fixed part alone nearly fills it.
        if (name.toUtf8().size() > kMaxName || name == QLatin1String(".") || name == QLatin1String("..")) {
            error = QStringLiteral("the file name \"%1\" for table \"%2\" cannot be a file's name.").arg(name, tables[i]);
            return false;
        }
        const auto other = seen.constFind(name.toCaseFolded());
        if (other != seen.constEnd()) {
            error = QStringLiteral("the tables \"%1\" and \"%2\" would both be written to \"%3\"; put {table} in "
                                   "the name.")
                        .arg(tables[*other], tables[i], name);
            return false;
        }
        seen.insert(name.toCaseFolded(), i);
    }
    paths.clear();
    const QDir dir(folder);
    // The folder "." gives bare file names.
    for (const QString& name : names) paths << (folder == QLatin1String(".") ? name : dir.filePath(name));
    return true;
}

// 12 gives "0012"; 12345 keeps all five digits.
QString partText(long long part) { return QStringLiteral("%1").arg(part, 4, 10, QLatin1Char('0')); }

QString shardText(int shard, int shards) {
    // shardText(3, 16) gives a width of 2, so the result is "03-of-16".
    const int width = static_cast<int>(QString::number(shards).size());
    return QStringLiteral("%1-of-%2").arg(shard, width, 10, QLatin1Char('0')).arg(shards);
}

QString numberedPath(const QString& path, const QString& placeholder, const QString& value) {
    if (path.contains(placeholder)) return QString(path).replace(placeholder, value);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1).toLower();
    qsizetype ending = 0;
    // The longest known ending wins, compressed or not, compared in lower case. The rest must be
    // longer than the type's ending, so a bare ".csv" is not taken as one. "dir/t.csv.gz" ends in
    // ".csv.gz" (7 bytes), so "0002" gives "dir/t.0002.csv.gz".
    for (const char* compressed : {"", ".gz", ".zst"}) {
        if (!name.endsWith(QLatin1String(compressed))) continue;
        const QString rest = name.left(name.size() - qsizetype(qstrlen(compressed)));
        for (FileType type : fileTypes())
            for (const char* e : type->endings)
                if (rest.endsWith(QLatin1String(e)) && rest.size() > qsizetype(qstrlen(e)))
                    ending = std::max(ending, qsizetype(qstrlen(e) + qstrlen(compressed)));
    }
    const qsizetype at = path.size() - ending;
    return path.left(at) + QLatin1Char('.') + value + path.mid(at);
}

QString spreadPath(const ExportRequest& request, const QString& outputPath, long long part) {
    const Spread& s = request.spread;
    QString path = outputPath;
    if (s.shards > 0) path = numberedPath(path, kShard, shardText(s.shard, s.shards));
    // The shard is numbered before the part: "t.csv" becomes "t.03-of-16.csv", then
    // "t.03-of-16.0002.csv".
    if (s.splits()) path = numberedPath(path, kPart, partText(part));
    return path;
}

QString runPath(const QString& outputPath, long long run) {
    // Run 3 gives "000003".
    const QString number = QStringLiteral("%1").arg(run, 6, 10, QLatin1Char('0'));
    if (outputPath.contains(kRun)) return QString(outputPath).replace(kRun, number);
    return numberedPath(outputPath, kRun, QStringLiteral("run-") + number);
}

long long partNumberOf(const ExportRequest& request, const QString& outputPath, const QString& path) {
    if (!request.spread.splits()) return 0;
    QString pattern = outputPath;
    if (request.spread.shards > 0) pattern = numberedPath(pattern, kShard, shardText(request.spread.shard, request.spread.shards));
    // Numbering the pattern with "{part}" itself finds where the number starts: "t.csv" gives
    // "t.{part}.csv", so reading starts at offset 2.
    const qsizetype at = numberedPath(pattern, kPart, kPart).indexOf(kPart);
    qsizetype end = at;
    while (end < path.size() && end - at < 18 && path[end].isDigit() && path[end].unicode() < 128) ++end;
    if (end == at) return 0;
    const long long part = path.mid(at, end - at).toLongLong();
    // Read back through the names themselves, so "00012" or a second
    // {part} that differs is no part.
    return part > 0 && spreadPath(request, outputPath, part) == path ? part : 0;
}

}  // namespace exporter
