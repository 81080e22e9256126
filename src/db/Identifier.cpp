#include "db/Identifier.h"


namespace db {

QString quoteIdentifier(const QString& name) {
    QString inner = name;
    inner.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + inner + QLatin1Char('`');
}

QString quoteIdentifierList(const QStringList& names) {
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString& n : names) quoted << quoteIdentifier(n);
    return quoted.join(QStringLiteral(", "));
}

QString quoteString(const QString& text) {
    // A backslash reads differently with and without NO_BACKSLASH_ESCAPES;
    // the bytes in hexadecimal read the same either way.
    if (text.contains(QLatin1Char('\\')))
        return QStringLiteral("_utf8mb4 X'") + QString::fromLatin1(text.toUtf8().toHex()) + QLatin1Char('\'');
    QString inner = text;
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

}  // namespace db
