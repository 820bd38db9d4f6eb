// Small X11 client for the tests: what xdotool does not do.
//   xhelper close WINDOW    ask the window to close (WM_DELETE_WINDOW)
//   xhelper active          print the active window's id (_NET_ACTIVE_WINDOW)
//   xhelper viewable WINDOW print 1 when the window is mapped and viewable
//   xhelper frame WINDOW    print WIDTHxHEIGHT of the window with its frame
//   xhelper blocks X Y C... show an unmanaged window at X,Y: one 100x100 block
//                           per colour C (0xRRGGBB), left to right; runs
//                           until killed
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

int closeWindow(Display* d, Window w)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XSync(d, False);
    return 0;
}

int activeWindow(Display* d)
{
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom prop = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    if (XGetWindowProperty(d, DefaultRootWindow(d), prop, 0, 1, False, XA_WINDOW, &type, &format, &n, &after, &data) !=
            Success ||
        !data || n == 0) {
        std::puts("0");
        return 0;
    }
    std::printf("%lu\n", static_cast<unsigned long>(*reinterpret_cast<long*>(data)));
    XFree(data);
    return 0;
}

int viewable(Display* d, Window w)
{
    XWindowAttributes a{};
    std::printf("%d\n", XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable ? 1 : 0);
    return 0;
}

int frame(Display* d, Window w)
{
    const Window root = DefaultRootWindow(d);
    for (;;) {
        Window r = None, parent = None, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &r, &parent, &children, &n))
            return 1;
        if (children)
            XFree(children);
        if (parent == root || parent == None)
            break;
        w = parent;
    }
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a))
        return 1;
    std::printf("%dx%d\n", a.width + 2 * a.border_width, a.height + 2 * a.border_width);
    return 0;
}

int blocks(Display* d, int x, int y, int argc, char** argv)
{
    const int n = argc;
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(d, DefaultScreen(d));
    const Window w = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(100 * n), 100, 0,
                                   CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XSelectInput(d, w, ExposureMask);
    XMapRaised(d, w);
    GC gc = XCreateGC(d, w, 0, nullptr);
    for (;;) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type != Expose)
            continue;
        for (int i = 0; i < n; ++i) {
            XSetForeground(d, gc, std::strtoul(argv[i], nullptr, 0)); // 24-bit TrueColor: 0xRRGGBB
            XFillRectangle(d, w, gc, 100 * i, 0, 100, 100);
        }
        XFlush(d);
        std::puts("shown");
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(nullptr));
    if (!d || argc < 2)
        return 2;
    const auto window = [&] { return argc > 2 ? static_cast<Window>(std::strtoul(argv[2], nullptr, 0)) : 0; };
    if (!std::strcmp(argv[1], "close"))
        return closeWindow(d.get(), window());
    if (!std::strcmp(argv[1], "active"))
        return activeWindow(d.get());
    if (!std::strcmp(argv[1], "blocks") && argc > 4)
        return blocks(d.get(), std::atoi(argv[2]), std::atoi(argv[3]), argc - 4, argv + 4);
    if (!std::strcmp(argv[1], "frame"))
        return frame(d.get(), window());
    if (!std::strcmp(argv[1], "viewable"))
        return viewable(d.get(), window());
    return 2;
}
