#include "export/output/TargetPath.h"

#include "export/output/Descriptor.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace exporter {
namespace {

// The file a path finally names: links followed, also when the last link
// points to a file that does not exist yet.
QByteArray resolve(QByteArray path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
        if (n < 0) return path;
        QByteArray next(target, n);
        path = next.startsWith('/') ? next : dirOf(path) + '/' + next;
    }
    return path;
}

}  // namespace

QByteArray dirOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray nameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

long nameMax(const QByteArray& dir) {
    const long max = ::pathconf(dir.constData(), _PC_NAME_MAX);
    return max > 0 ? max : NAME_MAX;
}

// In a folder with the sticky bit (such as /tmp) only the superuser, the
// folder's owner or the file's owner may replace the file.
void checkStickyFolder(const struct stat& folder, const struct stat& file, const QString& path) {
    const uid_t user = ::geteuid();
    if ((folder.st_mode & S_ISVTX) != 0 && user != 0 && user != folder.st_uid && user != file.st_uid)
        failOutput(EPERM, QStringLiteral("The output file \"%1\" cannot be replaced: it belongs to another user, in "
                                         "a folder with the sticky bit where only the file's owner, the folder's "
                                         "owner or the superuser may replace it.")
                              .arg(path));
}

TargetPath TargetPath::examine(const QString& path) {
    TargetPath t;
    t.shown = path;
    t.resolved = resolve(QFile::encodeName(path));
    // Told plainly, where the system would only say the path cannot be reached.
    const qsizetype nameBytes = nameOf(t.resolved).size();
    if (const long max = nameMax(dirOf(t.resolved)); nameBytes > max)
        failOutput(ENAMETOOLONG, QStringLiteral("The name of the output file \"%1\" is too long: its folder allows "
                                                "names of at most %2 bytes, and this one has %3.")
                                     .arg(path, QString::number(max), QString::number(nameBytes)));
    if (::stat(t.resolved.constData(), &t.status) == 0) {
        t.exists = true;
        if (S_ISDIR(t.status.st_mode))
            failOutput(EISDIR, QStringLiteral("The output path \"%1\" is a folder, not a file.").arg(path));
        if (S_ISREG(t.status.st_mode) && ::access(t.resolved.constData(), W_OK) != 0) {
            const int error = errno;
            // Someone else's file in a sticky folder (such as /tmp) is
            // refused for the folder's rule, which is what to tell.
            struct stat folder {};
            if (::stat(dirOf(t.resolved).constData(), &folder) == 0) checkStickyFolder(folder, t.status, path);
            failOutput(error, QStringLiteral("The output file \"%1\" cannot be written (%2).").arg(path, systemText(error)));
        }
    } else if (errno != ENOENT) {
        failOutputNow(QStringLiteral("The output file \"%1\" cannot be reached (%2)."), path);
    }
    return t;
}

}  // namespace exporter
