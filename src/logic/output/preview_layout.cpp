/*
 * Stateless twip arithmetic: a size too wide for loading is scaled down, a window request is
 * clamped and reduced to its viewport, and picture, bars and panel are placed from such sizes.
 */
#include "output/preview_layout.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace preview {

double roundEven(double v)
{
    // nearbyint rounds by the current mode, which is to nearest, ties to
    // even, unless someone changed it.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(mode);
    return r;
}

QSizeF loadedSize(QSizeF outer)
{
    QSizeF s = outer;
    // An infinite width would stay infinite under division and never end the loop below.
    if (!std::isfinite(s.width()) || !std::isfinite(s.height()))
        return s;
    // A width of 150000 goes through 125000 and 104166.7 to 86805.6, the height shrinking in
    // proportion.
    while (s.width() >= kLoadWidth)
        s /= kZoom;
    return s;
}

QSizeF windowSize(QSizeF requested)
{
    return {std::max(requested.width(), kMinWindow), std::max(requested.height(), kMinWindow)};
}

QSizeF viewportSize(QSizeF window)
{
    // Clamping first keeps the viewport at least 1500 x 500.
    const QSizeF w = windowSize(window);
    return {w.width() - 500, w.height() - 1500};
}

Layout layOut(QSizeF picture, QPointF viewportAt, QSizeF viewport, QSizeF window, QSizeF panel)
{
    Layout l;
    l.picture = {viewport.width() / 2 - picture.width() / 2, roundEven(viewport.height() / 2 - picture.height() / 2)};
    // An excess of 3000 gives 10 steps; 150 rounds to 0 although the bar is visible.
    l.hMax = static_cast<int>(roundEven((picture.width() - viewport.width()) / kStep));
    l.vMax = static_cast<int>(roundEven((picture.height() - viewport.height()) / kStep));
    l.hVisible = picture.width() > viewport.width();
    l.vVisible = picture.height() > viewport.height();
    l.hBar = {viewportAt.x(), viewportAt.y() + viewport.height() + 20, viewport.width(), 255};
    l.vBar = {viewportAt.x() + viewport.width() + 20, viewportAt.y(), 255, viewport.height()};
    l.panel = {window.width() / 2 - panel.width() / 2, window.height() - panel.height() - 500};
    return l;
}

int middle(int maximum)
{
    // Dividing by 2.0 keeps the half for rounding: 5 gives 2, 7 gives 4.
    return static_cast<int>(roundEven(maximum / 2.0));
}

bool canZoomIn(double pictureWidth, double windowWidth)
{
    return 2 * windowWidth >= pictureWidth;
}

bool canZoomOut(double pictureWidth)
{
    return pictureWidth >= 2000;
}

} // namespace preview
