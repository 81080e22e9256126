/*
 * Path helpers over Qt: existence judged by a modification time, the executable's folder, and a
 * relative '/' path joined onto a folder in native form.
 */
#include "platform/Files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace platform {

bool FileExists(const QString& path) {
    if (path.isEmpty()) return false;
    // lastModified() of a missing or unreachable path is invalid.
    return QFileInfo(path).lastModified().isValid();
}

QString ProgramFolder() {
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QString ProgramFile(const QString& folder, const QString& relative) {
    // The folder is turned to '/' form first, so the join works whatever separators it came with.
    return QDir::toNativeSeparators(QDir::fromNativeSeparators(folder) + QLatin1Char('/') + relative);
}

}  // namespace platform
