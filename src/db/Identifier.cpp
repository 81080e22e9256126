#include "db/Identifier.h"

#include "core/Failure.h"
#include "db/Errors.h"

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

QStringList unquoteIdentifierList(const QString& list) {
    QStringList names;
    const auto bad = [&] {
        throw core::Failure(kErrConnectionString, QStringLiteral("Not a list of quoted names: ") + list);
    };
    qsizetype i = 0;
    const qsizetype n = list.size();
    while (i < n) {
        if (!names.isEmpty()) {
            if (list.mid(i, 2) != QLatin1String(", ")) bad();
            i += 2;
        }
        if (i >= n || list[i] != QLatin1Char('`')) bad();
        ++i;
        QString name;
        for (;;) {
            if (i >= n) bad();
            if (list[i] == QLatin1Char('`')) {
                if (i + 1 < n && list[i + 1] == QLatin1Char('`')) {
                    name += QLatin1Char('`');
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            name += list[i++];
        }
        names << name;
    }
    return names;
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
