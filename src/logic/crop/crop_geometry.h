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

// 4 pixels right of and below the band's lower-right corner.
[[nodiscard]] QPoint tipPosition(QPoint start, QPoint now);

// "Y=", "X=", "Width=" and "Height=" lines joined by CR LF; sizes in units of
// 95.8 pixels, "00.00".
[[nodiscard]] QString tipText(QPoint start, QPoint now);

// x, y, |dx|, |dy| as "0000", joined by ":".
[[nodiscard]] QString overlayTitle(QPoint start, QPoint now);

// The rectangle cut out of the snapshot at 1:1; what lies outside the
// snapshot is magenta. Null when the picture cannot be made (no memory).
[[nodiscard]] QImage cutOut(const QImage& snapshot, const QRect& rect);

// The display's size in twips shrunk by 1.05 until it is under 3900 x 3000
// (never enlarged), and placed at the centre of the display frame.
[[nodiscard]] QRectF fitAndCentre(double widthTwips, double heightTwips);

} // namespace crop
