#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace exporter {

// Gives the new file open on `fd` what the file it replaces had (`old`,
// read from `oldPath`): its owner and group where the process may set them,
// its permission bits but never set-user-ID, set-group-ID or sticky, its
// access control list and its other extended attributes. What cannot be
// carried over is a warning naming the file as `shown`.
void keepProperties(int fd, const struct stat& old, const QByteArray& oldPath, const QString& shown,
                    QStringList& warnings);

}  // namespace exporter
