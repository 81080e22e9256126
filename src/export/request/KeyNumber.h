#pragma once

#include <QByteArray>

#include <optional>

namespace exporter {

// An integer key's or watermark's value, counted: every integer type's
// values, and any sum of two of them, fit.
__extension__ typedef __int128 KeyNumber;

// The value as the server writes it; none when it is not a plain decimal
// integer.
inline std::optional<KeyNumber> keyNumber(const QByteArray& text) {
    const bool negative = text.startsWith('-');
    const qsizetype first = negative ? 1 : 0;
    if (text.size() <= first || text.size() - first > 20) return std::nullopt;
    KeyNumber value = 0;
    for (qsizetype i = first; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

inline QByteArray keyText(KeyNumber value) {
    if (value == 0) return QByteArrayLiteral("0");
    const bool negative = value < 0;
    QByteArray digits;
    for (KeyNumber rest = negative ? -value : value; rest > 0; rest /= 10)
        digits.prepend(char('0' + int(rest % 10)));
    return negative ? '-' + digits : digits;
}

}  // namespace exporter
