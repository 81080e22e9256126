/*
 * Support for the window tests: it finds named controls, picks points the mouse can reach, drives
 * the real mouse through QTest, writes test pictures and .cur bytes, and provides a clock that
 * only ends its waits when told to. A control counts as named when its object name is non-empty
 * and does not begin with "qt_". pointsOver and owner both use that rule to decide which control a
 * window point belongs to, and the Pointer tests send the mouse only to points found this way.
 */
#include "ui/UiSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace uitest {
namespace {

bool isNamed(const QWidget& w) {
    // Qt gives its internal child widgets names that begin with "qt_", so these are treated like
    // unnamed ones.
    return !w.objectName().isEmpty() && !w.objectName().startsWith(QLatin1String("qt_"));
}

// The control a point of the window belongs to: the nearest named widget
// above the deepest one there, or the window.
QWidget* owner(QWidget& window, QPoint at) {
    QWidget* w = window.childAt(at);
    while (w && !isNamed(*w)) w = w->parentWidget();
    return w ? w : &window;
}

}  // namespace

QWidget& control(QWidget& window, const QString& name) {
    auto* found = window.findChild<QWidget*>(name);
    if (!found) {
        ADD_FAILURE() << "no control " << name.toStdString() << " on " << window.objectName().toStdString();
        // Returns the window so the caller can go on; the failure has already been recorded for
        // this test.
        return window;
    }
    return *found;
}

QList<QWidget*> namedControls(QWidget& window) {
    QList<QWidget*> named;
    for (QWidget* w : window.findChildren<QWidget*>())
        if (isNamed(*w)) named.append(w);
    return named;
}

QList<QPoint> pointsOver(QWidget& window, QWidget& target, int count) {
    // For the window itself the whole client area is searched; for a control, its rectangle is
    // mapped into window coordinates.
    const QRect area = &target == &window ? window.rect()
                                          : QRect(target.mapTo(&window, QPoint(0, 0)), target.size());
    QList<QPoint> points;
    // Scans row by row from the top left and stops as soon as count points are found, so the
    // points are the first free pixels in reading order.
    for (int y = area.top(); y <= area.bottom() && points.size() < count; ++y)
        for (int x = area.left(); x <= area.right() && points.size() < count; ++x)
            if (owner(window, QPoint(x, y)) == &target && !QPoint(x, y).isNull()) points << QPoint(x, y);
    if (points.size() < count) ADD_FAILURE() << "no free points over " << target.objectName().toStdString();
    return points;
}

void moveMouse(QWidget& window, QPoint at) {
    // QTest takes the null point for the middle of the window.
    if (at.isNull()) ADD_FAILURE() << "(0, 0) cannot be given to QTest::mouseMove";
    QTest::mouseMove(&window, at);
}

bool showActive(QWidget& window) {
    window.show();
    window.activateWindow();
    // Returns false if the window does not become active within QTest's default wait.
    return QTest::qWaitForWindowActive(&window);
}

bool writePicture(const QString& path, QSize size, QColor colour) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return picture.save(path, "PNG");
}

QByteArray cursorFile(int size, QPoint hotSpot, QColor colour) {
    // Rounds each mask row up to whole 32-bit words: size 16 gives 4 bytes and size 33 gives 8.
    const int maskRow = (size + 31) / 32 * 4;  // one bit a pixel, rows padded to 32 bits
    // For size 32, this is 32 × 32 × 4 = 4096 colour bytes plus 4 × 32 = 128 mask bytes, 4224 in
    // all.
    const quint32 pictureBytes = size * size * 4 + maskRow * size;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(2) << quint16(1);                             // ICONDIR
    out << quint8(size) << quint8(size) << quint8(0) << quint8(0)              // ICONDIRENTRY
        << quint16(hotSpot.x()) << quint16(hotSpot.y()) << quint32(40 + pictureBytes) << quint32(6 + 16);
    // The height is given as twice the size because the data holds the colour picture followed by
    // the AND mask.
    out << quint32(40) << qint32(size) << qint32(2 * size) << quint16(1) << quint16(32)  // BITMAPINFOHEADER
        << quint32(0) << quint32(pictureBytes) << qint32(0) << qint32(0) << quint32(0) << quint32(0);
    for (int i = 0; i < size * size; ++i)
        out << quint8(colour.blue()) << quint8(colour.green()) << quint8(colour.red()) << quint8(255);
    for (int i = 0; i < maskRow * size; ++i) out << quint8(0);  // AND mask: every pixel shows
    return bytes;
}

void ManualClock::after(int ms, QObject* context, std::function<void()> then) {
    waits.push_back(ms);
    // Keeps the context as a QPointer, so a context destroyed before fire() shows up as null.
    pending_.push_back({context, std::move(then)});
}

bool ManualClock::fire() {
    std::vector<Pending> due;
    // Swapping the list out first means that waits begun by a running callback are kept for the
    // next fire() instead of running now.
    due.swap(pending_);
    for (Pending& p : due)
        if (p.context) p.then();
    // True when any wait was due, even if all of them were skipped because their context was gone.
    return !due.empty();
}

}  // namespace uitest
