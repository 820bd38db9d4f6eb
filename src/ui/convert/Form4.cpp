/*
 * Shows the colour under the pointer in a small square laid over a frozen picture of the screen,
 * and reports that colour when a mouse button is released. Opening and each mouse move go through
 * sampleAt, which stores the colour and the square's new place. paintOver draws from that stored
 * state alone.
 */
#include "convert/Form4.h"

#include "crop/crop_geometry.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kSide = 17;               // 255 twips at 15 twips a pixel
constexpr int kOffset = 4;              // never over the pixel being sampled
const QColor kBorder(0x40, 0x40, 0x40); // &H404040
} // namespace

Form4::Form4()
{
    setObjectName(QStringLiteral("Form4"));
    setCursor(Qt::CrossCursor);
}

QRect Form4::shapeRect(QPoint at, QSize screen)
{
    return {crop::besidePoint(at, QSize(kSide, kSide), screen, kOffset), QSize(kSide, kSide)};
}

void Form4::open(const QImage& snapshot)
{
    done_ = false;
    Shape1 = QRect();
    freeze(snapshot);
    sampleAt(toDevice(QPointF(mapFromGlobal(QCursor::pos()))));
}

void Form4::unload()
{
    unfreeze();
}

void Form4::sampleAt(QPoint at)
{
    // Alpha is cleared, and a point outside the snapshot counts as 0, black.
    fill_ = snapshot().valid(at) ? (snapshot().pixel(at) & 0xFFFFFF) : 0;
    if (!Shape1.isNull())
        updateDevice(Shape1);
    Shape1 = shapeRect(at, snapshot().size());
    updateDevice(Shape1);
}

void Form4::paintOver(QPainter& p, const QRegion& region)
{
    if (Shape1.isNull() || !region.intersects(Shape1))
        return;
    p.setPen(kBorder);
    p.setBrush(QColor(fill_));
    // A one-pixel pen makes drawRect cover one pixel more than the size given, so 16 x 16 fills
    // exactly the 17 x 17 of Shape1.
    p.drawRect(Shape1.adjusted(0, 0, -1, -1));
}

void Form4::mouseMoveEvent(QMouseEvent* event)
{
    sampleAt(toDevice(event));
}

void Form4::mouseReleaseEvent(QMouseEvent*)
{
    // Only the first release after open() reports a colour.
    if (done_)
        return;
    done_ = true;
    emit picked(fill_);
}
