#pragma once
// Small pieces the outside-in X11 benchmarks share.
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace xbench {

using Clock = std::chrono::steady_clock;

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

inline double ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The middle value; -1 when nothing was measured.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace xbench
