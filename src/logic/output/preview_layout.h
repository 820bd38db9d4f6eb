#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// The preview window's arithmetic, in twips: the picture's size on loading,
// the viewport for a window size, where the picture, the scroll bars and
// the button panel go, and when a zoom step is allowed.
namespace preview {

inline constexpr double kStep = 300;         // twips a scroll bar step moves
inline constexpr double kZoom = 1.2;         // one zoom step
inline constexpr double kMinWindow = 2000;   // the window is never smaller
inline constexpr double kLoadWidth = 100000; // a wider picture is shrunk on loading

// Rounding to the nearest whole number, halves to even.
[[nodiscard]] double roundEven(double v);

// The picture's size on loading: its outer size, divided by 1.2 while its
// width is at least 100000 twips.
[[nodiscard]] QSizeF loadedSize(QSizeF outer);

// The window size kept (neither side below 2000) and the viewport it leaves:
// (width - 500) x (height - 1500). Outer window sizes.
[[nodiscard]] QSizeF windowSize(QSizeF requested);
[[nodiscard]] QSizeF viewportSize(QSizeF window);

struct Layout {
    QPointF picture;        // the picture's top-left corner in the viewport (centred)
    int hMax = 0, vMax = 0; // scroll bar maxima, in steps
    bool hVisible = false, vVisible = false;
    QRectF hBar, vBar; // the bars, beside the viewport
    QPointF panel;     // the button panel's top-left corner in the window
    friend bool operator==(const Layout&, const Layout&) = default;
};

// The layout for a picture of `picture` twips in `viewport` (its top-left
// corner at `viewportAt`) and a window of `window` (outer) and a panel of
// `panel`.
[[nodiscard]] Layout layOut(QSizeF picture, QPointF viewportAt, QSizeF viewport, QSizeF window, QSizeF panel);

// A bar's value that centres the view: half its maximum.
[[nodiscard]] int middle(int maximum);

// Zoom in is allowed while twice the window's width is at least the
// picture's; zoom out while the picture is at least 2000 twips wide.
[[nodiscard]] bool canZoomIn(double pictureWidth, double windowWidth);
[[nodiscard]] bool canZoomOut(double pictureWidth);

} // namespace preview
