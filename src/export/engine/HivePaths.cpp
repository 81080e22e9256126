#include "export/engine/HivePaths.h"

#include "core/Error.h"
#include "core/Failure.h"

#include <QStringDecoder>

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

bool isUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    (void)decoder.decode(bytes);
    return !decoder.hasError();
}

}  // namespace

QString hiveEscaped(QByteArrayView bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const bool text = isUtf8(bytes);
    QByteArray out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (escapedAscii(c) || (c >= 0x80 && !text)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xf];
        } else {
            out += ch;
        }
    }
    return QString::fromUtf8(out);
}

QString hiveFolder(const QString& column, const char* value, unsigned long length) {
    const QString shown = value == nullptr || length == 0
                              ? QString::fromLatin1(kHiveDefaultPartition)
                              : hiveEscaped(QByteArrayView(value, static_cast<qsizetype>(length)));
    const QString name = hiveEscaped(column.toUtf8()) + QLatin1Char('=') + shown;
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
