// Small X11 client for the tests: what xdotool does not do.
//   xhelper close WINDOW    ask the window to close (WM_DELETE_WINDOW)
//   xhelper active          print the active window's id (_NET_ACTIVE_WINDOW)
//   xhelper deactivate      no window active: _NET_ACTIVE_WINDOW None and the
//                           focus on the pointer's root, as when the desktop
//                           has the focus
//   xhelper viewable WINDOW print 1 when the window is mapped and viewable
//   xhelper frame WINDOW    print WIDTHxHEIGHT of the window with its frame
//                           (_NET_FRAME_EXTENTS)
//   xhelper squat NAME [UID] hold the socket NAME (a file for a path, else
//                           abstract), listening but never answering; as
//                           user UID when given (needs root); prints
//                           "ready" and runs until killed
//   xhelper blocks X Y C... show an unmanaged window at X,Y: one 100x100 block
//                           per colour C (0xRRGGBB), left to right; runs
//                           until killed
//   xhelper grabkey KEYSYM  hold a passive grab on the key (any modifiers), as
//                           a desktop's own Print binding does; runs until
//                           killed
//   xhelper grabkeyboard MS hold an active grab of the whole keyboard for MS
//                           milliseconds, as a window manager's Alt+Tab does
//   xhelper grabbed         print 1 when another client grabs the keyboard
//   xhelper trayicon PID    print "X Y W H ID" (root coordinates) of the process's
//                           icon embedded in a system tray (a viewable window
//                           with _XEMBED_INFO and its _NET_WM_PID); nothing
//                           when there is none
//   xhelper copythenkey KEYSYM take the CLIPBOARD (as a program copying does) and
//                           at once press and release the key (XTest); waits
//                           a second, then ends
//   xhelper clipowners      print "owner" each time the CLIPBOARD selection
//                           changes owner (XFixes), after "ready"; runs
//                           until killed
//   xhelper clipmanager     a small clipboard manager: on SAVE_TARGETS it
//                           copies the clipboard's image/png and serves it
//                           after the owner has gone; runs until killed
//   xhelper terminal        a window titled "terminal" that types as the
//                           desktop's terminals do: each key pressed in it
//                           sets its _NET_WM_USER_TIME (which window
//                           managers weigh against focus stealing) and is
//                           printed as "key"; prints its id once mapped;
//                           runs until killed
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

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

int deactivate(Display* d)
{
    const Window none = None;
    XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&none), 1);
    XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    return 0;
}

int viewable(Display* d, Window w)
{
    XWindowAttributes a{};
    std::printf("%d\n", XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable ? 1 : 0);
    return 0;
}

// The window's size with the frame the window manager says it drew
// (_NET_FRAME_EXTENTS: left, right, top, bottom), not found by walking the
// window tree as the program does.
int frame(Display* d, Window w)
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a))
        return 1;
    long extents[4] = {0, 0, 0, 0};
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL, &type, &format,
                           &n, &after, &data) == Success &&
        data && n == 4)
        std::memcpy(extents, data, sizeof extents);
    if (data)
        XFree(data);
    std::printf("%ldx%ld\n", a.width + 2L * a.border_width + extents[0] + extents[1],
                a.height + 2L * a.border_width + extents[2] + extents[3]);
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

int grabKey(Display* d, const char* keysym)
{
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym));
    if (code == 0)
        return 1;
    XGrabKey(d, code, AnyModifier, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    std::puts("grabbed");
    std::fflush(stdout);
    for (;;) {
        XEvent ev;
        XNextEvent(d, &ev);
    }
}

int grabKeyboard(Display* d, int ms)
{
    int status = AlreadyGrabbed;
    for (int i = 0; i < 100 && status != GrabSuccess; ++i) {
        status = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (status != GrabSuccess)
            ::usleep(20000);
    }
    if (status != GrabSuccess)
        return 1;
    XSync(d, False);
    std::puts("grabbed");
    std::fflush(stdout);
    ::usleep(static_cast<useconds_t>(ms) * 1000);
    XUngrabKeyboard(d, CurrentTime);
    XSync(d, False);
    return 0;
}

int grabbed(Display* d)
{
    const int status = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (status == GrabSuccess)
        XUngrabKeyboard(d, CurrentTime);
    XSync(d, False);
    std::printf("%d\n", status == AlreadyGrabbed || status == GrabFrozen ? 1 : 0);
    return 0;
}

// The first viewable window below `w` that carries _XEMBED_INFO and the pid,
// small and embedded in another window.
bool findTrayIcon(Display* d, Window w, long pid, Window* found)
{
    Window r = None, parent = None, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &r, &parent, &children, &n))
        return false;
    const Atom xembed = XInternAtom(d, "_XEMBED_INFO", False);
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    bool ok = false;
    for (unsigned i = 0; i < n && !ok; ++i) {
        const Window c = children[i];
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, c, &a) || a.map_state != IsViewable)
            continue;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool embedded = XGetWindowProperty(d, c, xembed, 0, 2, False, AnyPropertyType, &type, &format, &count, &after,
                                           &data) == Success &&
                        data && count > 0;
        if (data)
            XFree(data);
        data = nullptr;
        bool ours = embedded &&
                    XGetWindowProperty(d, c, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                                       &data) == Success &&
                    data && count == 1 && *reinterpret_cast<long*>(data) == pid;
        if (data)
            XFree(data);
        // Qt marks every window it makes with _XEMBED_INFO: the icon is the
        // small one that a tray has taken in (its parent is not the root).
        ours = ours && w != DefaultRootWindow(d) && a.width <= 64 && a.height <= 64;
        if (ours) {
            *found = c;
            ok = true;
        } else {
            ok = findTrayIcon(d, c, pid, found);
        }
    }
    if (children)
        XFree(children);
    return ok;
}

int trayIcon(Display* d, long pid)
{
    Window icon = None;
    if (!findTrayIcon(d, DefaultRootWindow(d), pid, &icon))
        return 0;
    XWindowAttributes a{};
    XGetWindowAttributes(d, icon, &a);
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(d, icon, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    std::printf("%d %d %d %d %lu\n", x, y, a.width, a.height, static_cast<unsigned long>(icon));
    return 0;
}

// Asks the owner of `selection` for `target` and returns the bytes (small
// transfers only: no INCR).
std::vector<unsigned char> fetch(Display* d, Window w, Atom selection, Atom target, Atom prop)
{
    XConvertSelection(d, selection, target, prop, w, CurrentTime);
    XFlush(d);
    XEvent e;
    for (;;) {
        XNextEvent(d, &e);
        if (e.type == SelectionNotify && e.xselection.requestor == w)
            break;
    }
    if (e.xselection.property == None)
        return {};
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, prop, 0, 1 << 24, True, AnyPropertyType, &type, &format, &n, &after, &data) !=
            Success ||
        !data)
        return {};
    std::vector<unsigned char> out(data, data + n * static_cast<unsigned long>(format / 8));
    XFree(data);
    return out;
}

int copyThenKey(Display* d, const char* keysym)
{
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), w, CurrentTime);
    const KeyCode key = XKeysymToKeycode(d, XStringToKeysym(keysym));
    XTestFakeKeyEvent(d, key, True, CurrentTime);
    XTestFakeKeyEvent(d, key, False, CurrentTime);
    XSync(d, False);
    sleep(1);
    return 0;
}

int clipOwners(Display* d)
{
    int event = 0, error = 0;
    if (!XFixesQueryExtension(d, &event, &error))
        return 1;
    XFixesSelectSelectionInput(d, DefaultRootWindow(d), XInternAtom(d, "CLIPBOARD", False),
                               XFixesSetSelectionOwnerNotifyMask);
    XSync(d, False);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == event + XFixesSelectionNotify) {
            std::printf("owner\n");
            std::fflush(stdout);
        }
    }
}

int clipManager(Display* d)
{
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom manager = XInternAtom(d, "CLIPBOARD_MANAGER", False);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom saveTargets = XInternAtom(d, "SAVE_TARGETS", False);
    const Atom targets = XInternAtom(d, "TARGETS", False);
    const Atom png = XInternAtom(d, "image/png", False);
    const Atom prop = XInternAtom(d, "VISTREL_SAVED", False);
    XSetSelectionOwner(d, manager, w, CurrentTime);
    if (XGetSelectionOwner(d, manager) != w)
        return 1;
    std::puts("managing");
    std::fflush(stdout);
    std::vector<unsigned char> saved;
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent r = e.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = d;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.property = None;
        reply.time = r.time;
        if (r.selection == manager && r.target == saveTargets) {
            saved = fetch(d, w, clipboard, png, prop);
            if (!saved.empty())
                XSetSelectionOwner(d, clipboard, w, CurrentTime);
            XChangeProperty(d, r.requestor, r.property, XInternAtom(d, "NULL", False), 32, PropModeReplace, nullptr, 0);
            reply.property = r.property;
        } else if (r.selection == clipboard && !saved.empty()) {
            if (r.target == targets) {
                const Atom offered[] = {targets, png};
                XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), 2);
                reply.property = r.property;
            } else if (r.target == png) {
                XChangeProperty(d, r.requestor, r.property, png, 8, PropModeReplace, saved.data(),
                                static_cast<int>(saved.size()));
                reply.property = r.property;
            }
        }
        XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(d);
    }
}

int terminal(Display* d)
{
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, 400, 200, 0, 0, 0xFFFFFF);
    XStoreName(d, w, "terminal");
    XSelectInput(d, w, KeyPressMask | StructureNotifyMask | FocusChangeMask);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(d, w, &hints);
    const Atom userTime = XInternAtom(d, "_NET_WM_USER_TIME", False);
    XMapWindow(d, w);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapNotify) {
            std::printf("%lu\n", w);
            std::fflush(stdout);
        } else if (e.type == KeyPress) {
            const long t = static_cast<long>(e.xkey.time);
            XChangeProperty(d, w, userTime, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&t), 1);
            XFlush(d);
            std::puts("key");
            std::fflush(stdout);
        }
    }
}

// Binds a socket and never accepts on it: a socket file for a path (one
// beginning with '/'), else a name in the abstract namespace.
int squat(const char* name, const char* uid)
{
    if (uid && ::setuid(static_cast<uid_t>(std::strtoul(uid, nullptr, 10))) != 0)
        return 3;
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::size_t at = name[0] == '/' ? 0 : 1; // a leading NUL: abstract
    if (at == 0)
        ::unlink(name); // a file an ended instance left
    const std::size_t len = std::min(std::strlen(name), sizeof(addr.sun_path) - 1 - at);
    std::memcpy(addr.sun_path + at, name, len);
    if (s < 0 ||
        ::bind(s, reinterpret_cast<sockaddr*>(&addr),
               static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + len)) != 0 ||
        ::listen(s, 16) != 0)
        return 4;
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && !std::strcmp(argv[1], "squat")) // needs no display
        return squat(argv[2], argc > 3 ? argv[3] : nullptr);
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
    if (!std::strcmp(argv[1], "grabkey") && argc > 2)
        return grabKey(d.get(), argv[2]);
    if (!std::strcmp(argv[1], "grabkeyboard") && argc > 2)
        return grabKeyboard(d.get(), std::atoi(argv[2]));
    if (!std::strcmp(argv[1], "grabbed"))
        return grabbed(d.get());
    if (!std::strcmp(argv[1], "trayicon") && argc > 2)
        return trayIcon(d.get(), std::atol(argv[2]));
    if (!std::strcmp(argv[1], "copythenkey") && argc > 2)
        return copyThenKey(d.get(), argv[2]);
    if (!std::strcmp(argv[1], "clipowners"))
        return clipOwners(d.get());
    if (!std::strcmp(argv[1], "clipmanager"))
        return clipManager(d.get());
    if (!std::strcmp(argv[1], "frame"))
        return frame(d.get(), window());
    if (!std::strcmp(argv[1], "deactivate"))
        return deactivate(d.get());
    if (!std::strcmp(argv[1], "viewable"))
        return viewable(d.get(), window());
    if (!std::strcmp(argv[1], "terminal"))
        return terminal(d.get());
    return 2;
}
