/*
 * Turns two drag points on a screen snapshot into what a crop needs: the pixel rectangle, the live
 * tip's text and position, a title line, and the cut-out image. It also scales and centres a
 * picture in a fixed display frame. The functions keep no state, so call order is free.
 */
#include "crop/crop_geometry.h"

#include <QPainter>

#include <cmath>
#include <cstdlib>

namespace crop {
namespace {

// "000": at least three digits, a minus sign in front of negatives.
QString zeros(int v, int digits)
{
    return (v < 0 ? QStringLiteral("-") : QString()) +
           QString::number(std::abs(v)).rightJustified(digits, QLatin1Char('0'));
}

// "00.00": at least two integer digits, two decimals, halves away from zero.
QString twoTwo(double v)
{
    // Rounding comes first because printf alone turns 0.125 into 0.12; here it gives 0.13.
    const double rounded = std::round(v * 100.0) / 100.0;
    return QString::asprintf("%05.2f", rounded);
}

// The display frame (Image2): left 45, top 600, 3915 x 3015 twips.
constexpr double kFrameLeft = 45, kFrameTop = 600, kFrameWidth = 3915, kFrameHeight = 3015;

} // namespace

QRect cropRect(QPoint start, QPoint end)
{
    // Both end pixels count: x from 10 to 14 is 5 wide, and equal points give 1 x 1.
    return QRect(std::min(start.x(), end.x()), std::min(start.y(), end.y()), std::abs(end.x() - start.x()) + 1,
                 std::abs(end.y() - start.y()) + 1);
}

QPoint besidePoint(QPoint at, QSize size, QSize screen, int gap)
{
    const auto place = [gap](int point, int length, int screenLength) {
        const int after = point + gap;
        // Each axis flips on its own: point 1900, gap 10, length 100 on a 1920 screen would end at
        // 2010, so it goes to 1790.
        if (after + length <= screenLength)
            return after;
        return std::max(0, point - gap - length);
    };
    return {place(at.x(), size.width(), screen.width()), place(at.y(), size.height(), screen.height())};
}

QPoint tipPosition(QPoint start, QPoint now, QSize tip, QSize screen)
{
    return besidePoint({std::max(start.x(), now.x()), std::max(start.y(), now.y())}, tip, screen);
}

QString tipText(QPoint start, QPoint now, double scale)
{
    const QString crlf = QStringLiteral("\r\n");
    // A zero or negative scale counts as 1, which also avoids dividing by zero.
    const double perInch = 95.8 * (scale > 0 ? scale : 1.0);
    return QStringLiteral("Y=") + zeros(now.y(), 3) + crlf + QStringLiteral("X=") + zeros(now.x(), 3) + crlf +
           QStringLiteral("Width=") + twoTwo(std::abs(now.x() - start.x()) / perInch) + crlf +
           QStringLiteral("Height=") + twoTwo(std::abs(now.y() - start.y()) / perInch);
}

QString overlayTitle(QPoint start, QPoint now)
{
    return zeros(now.x(), 4) + QLatin1Char(':') + zeros(now.y(), 4) + QLatin1Char(':') +
           zeros(std::abs(now.x() - start.x()), 4) + QLatin1Char(':') + zeros(std::abs(now.y() - start.y()), 4);
}

QImage cutOut(const QImage& snapshot, const QRect& rect)
{
    QImage out(rect.size(), QImage::Format_RGB32);
    if (out.isNull())
        return out;
    // Parts of the rectangle outside the snapshot keep this magenta.
    out.fill(qRgb(255, 0, 255));
    const QRect inside = rect.intersected(snapshot.rect());
    if (!inside.isEmpty()) {
        QPainter p(&out);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(inside.topLeft() - rect.topLeft(), snapshot, inside);
    }
    return out;
}

QRectF fitAndCentre(double w, double h)
{
    // One divisor for both sides keeps the proportions: 4000 x 2000 becomes about 3809.5 x 1904.8,
    // placed at 98, 1155. Smaller pictures are never enlarged.
    while (w >= 3900 || h >= 3000) {
        w /= 1.05;
        h /= 1.05;
    }
    const double left = std::round(kFrameLeft + (kFrameWidth / 2 - w / 2));
    const double top = std::round(kFrameTop + (kFrameHeight / 2 - h / 2));
    return {left, top, w, h};
}

} // namespace crop
