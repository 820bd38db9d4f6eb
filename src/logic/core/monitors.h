#pragma once

#include <QPoint>
#include <QRect>

#include <vector>

namespace monitors {

// A monitor as the X server's RandR extension lists it: its part of the X
// screen, in the screen's own pixels.
struct Monitor {
    QRect area;
    bool primary = false;
};

// The display a frozen screen covers: the monitor marked primary, wherever
// it lies in the X screen; without one, the monitor holding the pointer (or
// the one nearest to it when the pointer is in a gap between monitors);
// without any monitor, the whole screen. Always kept inside `screen`.
[[nodiscard]] QRect primaryArea(const std::vector<Monitor>& list, QPoint pointer, const QRect& screen);

// The monitor holding the pointer, whichever is primary (the nearest one
// when the pointer is in a gap); the whole screen without any monitor.
// Always kept inside `screen`.
[[nodiscard]] QRect pointerArea(const std::vector<Monitor>& list, QPoint pointer, const QRect& screen);

} // namespace monitors
