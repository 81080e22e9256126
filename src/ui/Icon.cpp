/*
 * Draws the program icon with QPainter into a square image of any size. The painter is scaled so
 * that every shape is given in 256-unit coordinates, then the tile, sheet, page and arrow are
 * painted in that order, each over the one before. Images of 32 pixels or less are opaque RGB,
 * pre-filled with the tile's bottom colour, and the tile covers the whole square. Larger images
 * start transparent and get a rounded tile. ProgramIcon collects one pixmap for each size in
 * kIconSizes.
 */
#include "ui/Icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ui {
namespace {

// Drawn on a 256-unit square, scaled to the size asked for.
constexpr double kCanvas = 256.0;

const QColor kTileTop(0x2E, 0x86, 0x8C);
const QColor kTileBottom(0x17, 0x4E, 0x5A);
const QColor kSheet(0xFF, 0xFF, 0xFF);
const QColor kHeader(0xF2, 0x9E, 0x38);
const QColor kGridLine(0x9C, 0xC3, 0xC6);
const QColor kPaper(0xFF, 0xF8, 0xE7);
const QColor kFold(0xE6, 0xD8, 0xB5);
const QColor kInk(0x1D, 0x4F, 0x57);

// The gradient runs over the full canvas height. The rounded variant is inset 8 units with a
// 48-unit corner radius, so its corners keep whatever the image was filled with.
void paintTile(QPainter& p, bool fillSquare) {
    QLinearGradient shade(0, 0, 0, kCanvas);
    shade.setColorAt(0, kTileTop);
    shade.setColorAt(1, kTileBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    if (fillSquare)
        p.drawRect(QRectF(0, 0, kCanvas, kCanvas));
    else
        p.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);
}

// A table sheet: a header row and a three-by-three grid.
void paintSheet(QPainter& p) {
    const QRectF sheet(30, 40, 130, 112);
    p.setPen(Qt::NoPen);
    p.setBrush(kSheet);
    p.drawRoundedRect(sheet, 12, 12);
    // Intersecting the rounded sheet outline with a 30-unit band at its top gives a header with
    // the sheet's rounded top corners and a straight lower edge.
    QPainterPath header;
    header.addRoundedRect(sheet, 12, 12);
    QPainterPath band;
    band.addRect(QRectF(sheet.left(), sheet.top(), sheet.width(), 30));
    p.setBrush(kHeader);
    p.drawPath(header.intersected(band));
    p.setPen(QPen(kGridLine, 6, Qt::SolidLine, Qt::FlatCap));
    // The grid lines stay 8 units inside the sheet's edges. The vertical lines start 6 units below
    // the 30-unit header. Rows then span 70–98, 98–126 and 126–152, and columns span 30–73, 73–116
    // and 116–160.
    for (double y : {98.0, 126.0}) p.drawLine(QPointF(sheet.left() + 8, y), QPointF(sheet.right() - 8, y));
    for (double x : {73.0, 116.0}) p.drawLine(QPointF(x, sheet.top() + 36), QPointF(x, sheet.bottom() - 8));
}

// A text page with a folded corner, its lines cut by separators.
void paintPage(QPainter& p) {
    const QRectF page(112, 100, 114, 130);
    const double fold = 30;
    QPainterPath outline;
    // The outline cuts off the top right corner on a diagonal, from (196,100) to (226,130).
    outline.moveTo(page.topLeft());
    outline.lineTo(page.right() - fold, page.top());
    outline.lineTo(page.right(), page.top() + fold);
    outline.lineTo(page.bottomRight());
    outline.lineTo(page.bottomLeft());
    outline.closeSubpath();
    p.setPen(QPen(kTileBottom, 6));
    p.setBrush(kPaper);
    p.drawPath(outline);
    // The triangle is drawn after the outline, with no pen, so it fills the inside of the cut over
    // the paper colour.
    QPainterPath corner;
    corner.moveTo(page.right() - fold, page.top());
    corner.lineTo(page.right() - fold, page.top() + fold);
    corner.lineTo(page.right(), page.top() + fold);
    corner.closeSubpath();
    p.setBrush(kFold);
    p.setPen(Qt::NoPen);
    p.drawPath(corner);
    p.setPen(QPen(kInk, 9, Qt::SolidLine, Qt::RoundCap));
    const double left = page.left() + 16;
    // There are four rows, 22 units apart from y 144. Odd rows end 18 units sooner. Each row is
    // split at 45% of its length with a 14-unit gap. For row 0: 128 to 210, cut at 164.9, giving
    // segments 128–157.9 and 171.9–210.
    for (int row = 0; row < 4; ++row) {
        const double y = page.top() + 44 + row * 22;
        const double end = page.right() - 16 - (row % 2) * 18;
        const double cut = left + (end - left) * 0.45;
        p.drawLine(QPointF(left, y), QPointF(cut - 7, y));
        p.drawLine(QPointF(cut + 7, y), QPointF(end, y));
    }
}

// The hand-over from sheet to page.
void paintArrow(QPainter& p) {
    // The curve leaves the sheet's lower left and bends right to (96,206). The triangle's base at
    // x 90 overlaps the shaft's end, and its tip at x 112 touches the page's left edge.
    QPainterPath shaft;
    shaft.moveTo(62, 164);
    shaft.cubicTo(62, 196, 74, 206, 96, 206);
    p.setPen(QPen(kHeader, 12, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shaft);
    QPainterPath head;
    head.moveTo(112, 206);
    head.lineTo(90, 190);
    head.lineTo(90, 222);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kHeader);
    p.drawPath(head);
}

}  // namespace

QImage ProgramIconImage(int size) {
    const bool opaque = size <= 32;
    QImage image(size, size, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(opaque ? kTileBottom : QColor(Qt::transparent));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // At 48 pixels the scale is 48/256 = 0.1875 in both directions.
    p.scale(size / kCanvas, size / kCanvas);
    paintTile(p, opaque);
    paintSheet(p);
    paintPage(p);
    paintArrow(p);
    // Painting must end before the image is handed back.
    p.end();
    return image;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : kIconSizes) icon.addPixmap(QPixmap::fromImage(ProgramIconImage(size)));
    return icon;
}

}  // namespace ui
