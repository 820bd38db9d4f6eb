#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>

// The crop overlay's arithmetic: rectangle, tip label, title, the cut and
// the fit of the display. Pixels, except where twips are named.
namespace crop {

// A release exactly at the press point cancels.
[[nodiscard]] constexpr bool isCancel(QPoint press, QPoint release)
{
    return press == release;
}

// Both corners inside: from the press point to the last drag point.
[[nodiscard]] QRect cropRect(QPoint start, QPoint end);

// Where a box of `size` goes beside the point `at` on a screen of `screen`
// pixels: `gap` pixels right of and below it. On an axis where it would run
// off the screen it goes `gap` pixels left of or above the point instead,
// and never before the screen's start.
[[nodiscard]] QPoint besidePoint(QPoint at, QSize size, QSize screen, int gap = 4);

// The size tip of `tip` pixels: 4 pixels right of and below the band's
// lower-right corner, or left of or above it where the screen ends.
[[nodiscard]] QPoint tipPosition(QPoint start, QPoint now, QSize tip, QSize screen);

// "Y=", "X=", "Width=" and "Height=" lines joined by CR LF, in the screen's
// pixels; sizes in inches as the desktop shows them (95.8 pixels at scale 1,
// twice as many at scale 2), "00.00".
[[nodiscard]] QString tipText(QPoint start, QPoint now, double scale = 1.0);

// x, y, |dx|, |dy| as "0000", joined by ":".
[[nodiscard]] QString overlayTitle(QPoint start, QPoint now);

// The rectangle cut out of the snapshot at 1:1; what lies outside the
// snapshot is magenta. Null when the picture cannot be made (no memory).
[[nodiscard]] QImage cutOut(const QImage& snapshot, const QRect& rect);

// The display's size in twips shrunk by 1.05 until it is under 3900 x 3000
// (never enlarged), and placed at the centre of the display frame.
[[nodiscard]] QRectF fitAndCentre(double widthTwips, double heightTwips);

} // namespace crop
