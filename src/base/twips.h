#pragma once

#include <QRect>

#include <cmath>

// Window geometry is laid out in twips (1/1440 inch) and turned into pixels
// at the screen's logical resolution: 15 twips a pixel at 96 dpi.
namespace twips {

inline constexpr double kPerInch = 1440.0;

[[nodiscard]] constexpr int toPixels(double tw, double dpi)
{
    const double px = tw * dpi / kPerInch;
    return static_cast<int>(px < 0 ? px - 0.5 : px + 0.5);
}

[[nodiscard]] constexpr double fromPixels(double px, double dpi)
{
    return px * kPerInch / dpi;
}

[[nodiscard]] constexpr QRect rect(double left, double top, double width, double height, double dpi)
{
    return QRect(toPixels(left, dpi), toPixels(top, dpi), toPixels(width, dpi), toPixels(height, dpi));
}

} // namespace twips
