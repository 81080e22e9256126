#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace exporter {

// What an output path names before the first byte is written: the file it
// finally names (links followed, also when the last one points to a file
// that does not exist yet) and what is there now. Raises core::Failure when
// nothing can be written there: a folder, a name too long for its folder,
// a file that may not be written, a path that cannot be reached.
struct TargetPath {
    QString shown;         // as the user gave it
    QByteArray resolved;   // links followed
    bool exists = false;
    struct stat status {};  // of the existing file

    static TargetPath examine(const QString& path);
    // Not a regular file (a pipe, a device): written in place, never replaced.
    bool inPlace() const { return exists && !S_ISREG(status.st_mode); }
    bool isPipe() const { return exists && S_ISFIFO(status.st_mode); }
};

QByteArray dirOf(const QByteArray& path);
QByteArray nameOf(const QByteArray& path);
// The longest name, in bytes, the folder allows.
long nameMax(const QByteArray& dir);
// In a folder with the sticky bit (such as /tmp) only the superuser, the
// folder's owner or the file's owner may replace the file: raises
// core::Failure (EPERM) saying so when the user is none of them.
void checkStickyFolder(const struct stat& folder, const struct stat& file, const QString& path);

}  // namespace exporter
