/*
 * Finds the desktop through Qt's standard locations and builds the default output path from it. It
 * falls back to the home folder.
 */
#include "platform/DesktopFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

QString SpecialFolderPath(int folderId) {
    // Any id other than the desktop's gives the empty text.
    if (folderId != kDesktopFolderId) return {};
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (path.isEmpty() || !QFileInfo(path).isDir()) return {};
    // cleanPath drops any trailing separator (but keeps a lone root "/").
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

QString DefaultOutputPath() {
    QString folder = SpecialFolderPath(kDesktopFolderId);
    if (folder.isEmpty()) folder = QDir::toNativeSeparators(QDir::homePath());
    // The root "/" already ends with the separator, so no second one is added.
    if (!folder.endsWith(QDir::separator())) folder += QDir::separator();
    return folder + QStringLiteral("output.txt");
}

}  // namespace platform
