/*
 * Turns partition column names and values into Hive-style folder names. hiveEscaped
 * percent-encodes control bytes, DEL and a fixed set of punctuation, and every byte of 0x80 and
 * above when the input as a whole is not valid UTF-8. hiveFolder joins the escaped column and
 * value with "=" and throws when the result passes 255 bytes.
 */
#include "export/engine/HivePaths.h"

#include "core/Error.h"
#include "core/Failure.h"


namespace exporter {
namespace {

// What file systems take as one name, in bytes.
constexpr qsizetype kMostNameBytes = 255;

bool escapedAscii(unsigned char c) {
    if (c < 0x20 || c == 0x7f) return true;
    static constexpr char special[] = "\"#%'*/:=?\\{[]^";
    for (const char* s = special; *s; ++s)
        if (c == static_cast<unsigned char>(*s)) return true;
    return false;
}

// Whether `bytes` are well-formed UTF-8: no stray continuation byte, no
// sequence cut short, overlong, past U+10FFFF or of a surrogate.
bool isUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p++;
        // Each lead byte gives the number of continuation bytes to follow; 0xC0, 0xC1 and bytes
        // above 0xF4 are never valid.
        const int more = c < 0x80 ? 0 : c >= 0xc2 && c < 0xe0 ? 1 : c >= 0xe0 && c < 0xf0 ? 2 : c >= 0xf0 && c < 0xf5 ? 3 : -1;
        if (more < 0 || end - p < more) return false;
        // The second byte's range rules out overlong forms, surrogates and
        // code points past U+10FFFF.
        const unsigned char low = c == 0xe0 ? 0xa0 : c == 0xf0 ? 0x90 : 0x80;
        // E0 80 80 fails because its second byte is below 0xA0.
        const unsigned char high = c == 0xed ? 0x9f : c == 0xf4 ? 0x8f : 0xbf;
        for (int i = 0; i < more; ++i, ++p)
            if (*p < (i == 0 ? low : 0x80) || *p > (i == 0 ? high : 0xbf)) return false;
    }
    return true;
}

}  // namespace

QString hiveEscaped(QByteArrayView bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    // This is decided once for the whole input: one stray byte makes every high byte escaped,
    // valid characters included.
    const bool text = isUtf8(bytes);
    QByteArray out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (escapedAscii(c) || (c >= 0x80 && !text)) {
            out += '%';
            // Upper-case hex, so "/" becomes "%2F".
            out += hex[c >> 4];
            out += hex[c & 0xf];
        } else {
            out += ch;
        }
    }
    return QString::fromUtf8(out);
}

QString hiveFolder(const QString& column, const char* value, unsigned long length) {
    // A NULL and an empty string share the default partition's folder.
    const QString shown = value == nullptr || length == 0
                              ? QString::fromLatin1(kHiveDefaultPartition)
                              : hiveEscaped(QByteArrayView(value, static_cast<qsizetype>(length)));
    const QString name = hiveEscaped(column.toUtf8()) + QLatin1Char('=') + shown;
    // The limit applies to the joined name's UTF-8 bytes, after escaping.
    if (name.toUtf8().size() > kMostNameBytes)
        throw core::Failure(core::ValueError::TooLong,
                            QStringLiteral("A value of the partition column \"%1\" is too long for a folder's name "
                                           "(%2 bytes once escaped, at most %3).")
                                .arg(column)
                                .arg(name.toUtf8().size())
                                .arg(kMostNameBytes));
    return name;
}

}  // namespace exporter
