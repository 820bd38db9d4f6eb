#pragma once

// Owners of Xlib resources and property reads, for the X11 implementations.
// Include after every Qt header: Xlib's macros (None, Bool, ...) would
// clash with Qt's names.
#include <X11/Xlib.h>

#include <memory>
#include <vector>

namespace platform {

// Owners of Xlib resources.
struct DisplayCloser {
    void operator()(Display* d) const
    {
        if (d)
            XCloseDisplay(d);
    }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct XFreeDeleter {
    void operator()(void* p) const
    {
        if (p)
            XFree(p);
    }
};
template <typename T> using XPtr = std::unique_ptr<T, XFreeDeleter>;

// A property of a window as raw items; empty when absent.
template <typename T> inline std::vector<T> windowProperty(Display* d, Window w, Atom prop, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(d, w, prop, 0, 1 << 16, False, type, &actualType, &format, &count, &after, &raw) != Success)
        return {};
    XPtr<unsigned char> owned(raw);
    if (!raw || actualType != type)
        return {};
    if (format == 32) {
        // Xlib hands 32-bit items back as longs.
        const auto* items = reinterpret_cast<const long*>(raw);
        return std::vector<T>(items, items + count);
    }
    const auto* items = reinterpret_cast<const unsigned char*>(raw);
    return std::vector<T>(items, items + count * static_cast<unsigned long>(format / 8));
}

} // namespace platform
