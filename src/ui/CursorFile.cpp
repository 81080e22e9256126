#include "ui/CursorFile.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>

namespace ui {
namespace {

// ICONDIR: reserved (0), type (2 for cursors), image count; then one
// 16-byte ICONDIRENTRY per image, whose bytes 4 to 7 hold the hot spot.
constexpr qsizetype kDirSize = 6;
constexpr qsizetype kEntrySize = 16;
constexpr quint16 kCursorType = 2;

// Real cursors are a few kilobytes; this keeps a stray large file from
// being read whole.
constexpr qint64 kLargestFile = 4 * 1024 * 1024;

quint16 word(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

}  // namespace

std::optional<QCursor> LoadCursorFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestFile) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.size() < kDirSize + kEntrySize) return std::nullopt;
    if (word(bytes, 0) != 0 || word(bytes, 2) != kCursorType || word(bytes, 4) == 0) return std::nullopt;
    const int hotX = word(bytes, kDirSize + 4);
    const int hotY = word(bytes, kDirSize + 6);

    // Qt reads the pictures of a cursor file but not their hot spot.
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "cur");
    const QImage picture = reader.read();
    if (picture.isNull()) return std::nullopt;
    if (hotX >= picture.width() || hotY >= picture.height()) return std::nullopt;
    return QCursor(QPixmap::fromImage(picture), hotX, hotY);
}

}  // namespace ui
