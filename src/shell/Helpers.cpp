#include "shell/Helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace shell {

// Returns false for an empty path without asking the file system.
bool FileExists(const QString& path) {
    if (path.isEmpty()) return false;
    // lastModified() of a missing or unreachable path is invalid.
    return QFileInfo(path).lastModified().isValid();
}

QVariant Null() { return QVariant::fromValue(nullptr); }

bool isNull(const QVariant& value) {
    // An invalid QVariant has no type, so it is not Null.
    return value.metaType() == QMetaType::fromType<std::nullptr_t>();
}

QVariant NullToDefault(const QVariant& value, const QVariant& defaultValue) {
    return isNull(value) ? defaultValue : value;
}

QVariantList DistinctValues(const QVariantList& values) {
    QVariantList result;
    for (qsizetype a = 0; a < values.size(); ++a) {
        bool later = false;
        // A value is kept only if no equal value follows it. Example: [1, 2, 1] gives [2, 1].
        for (qsizetype b = a + 1; b < values.size() && !later; ++b) later = values[b] == values[a];
        if (!later) result.append(values[a]);
    }
    return result;
}

QString ProgramFolder() {
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QString ProgramFile(const QString& folder, const QString& relative) {
    // The folder is turned to '/' form before joining. On Windows, "C:\p" and "x/o.cjs" give
    // "C:\p\x\o.cjs".
    return QDir::toNativeSeparators(QDir::fromNativeSeparators(folder) + QLatin1Char('/') + relative);
}

}  // namespace shell
