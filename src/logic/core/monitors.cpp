#include "core/monitors.h"

#include <algorithm>
#include <cstdint>

namespace monitors {
namespace {

// Squared distance from a point to the nearest pixel of a rectangle (0 inside).
std::int64_t distance2(const QRect& r, QPoint p)
{
    // QRect's right and bottom are its last pixels, so a monitor spanning 0..1919 is 6 away from x
    // = 1925.
    const std::int64_t dx = p.x() < r.left() ? r.left() - p.x() : (p.x() > r.right() ? p.x() - r.right() : 0);
    const std::int64_t dy = p.y() < r.top() ? r.top() - p.y() : (p.y() > r.bottom() ? p.y() - r.bottom() : 0);
    return dx * dx + dy * dy;
}

} // namespace

namespace {
QRect areaOf(const std::vector<Monitor>& list, QPoint pointer, const QRect& screen, bool primaryFirst)
{
    std::vector<QRect> visible;
    for (const Monitor& m : list) {
        const QRect r = m.area.intersected(screen);
        if (r.isEmpty())
            continue;
        if (m.primary && primaryFirst)
            return r;
        visible.push_back(r);
    }
    if (visible.empty())
        return screen;
    const auto nearest = std::min_element(visible.begin(), visible.end(), [&](const QRect& a, const QRect& b) {
        return distance2(a, pointer) < distance2(b, pointer);
    });
    return *nearest;
}
} // namespace

QRect primaryArea(const std::vector<Monitor>& list, QPoint pointer, const QRect& screen)
{
    return areaOf(list, pointer, screen, true);
}

QRect pointerArea(const std::vector<Monitor>& list, QPoint pointer, const QRect& screen)
{
    return areaOf(list, pointer, screen, false);
}

} // namespace monitors
