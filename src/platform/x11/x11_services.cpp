// X11 and freedesktop implementations of the platform seams.
#include "x11_services.h"
#include "clipboard.h"
#include "desktop.h"
#include "services.h"
#include "ui_wait.h"
#include "x11_internal.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "x11_util.h"

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <xcb/xcb.h>

namespace platform {
namespace {

QString windowTitle(Display* d, Window w)
{
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    auto name = windowProperty<char>(d, w, netName, utf8);
    if (name.empty())
        name = windowProperty<char>(d, w, XA_WM_NAME, XA_STRING);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

class X11WindowSystem final : public WindowSystem {
public:
    bool activateWindowByTitle(const QString& title) override
    {
        Display* d = qtDisplay();
        if (!d)
            return false;
        const Window root = DefaultRootWindow(d);
        const Atom clientList = XInternAtom(d, "_NET_CLIENT_LIST", False);
        const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
        const auto clients = windowProperty<long>(d, root, clientList, XA_WINDOW);
        for (const long c : clients) {
            const auto w = static_cast<Window>(c);
            if (windowTitle(d, w) != title)
                continue;
            const auto pid = windowProperty<long>(d, w, pidAtom, XA_CARDINAL);
            if (!pid.empty() && pid.front() == ::getpid())
                continue;
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = w;
            ev.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = 2; // from a pager: a direct user request
            ev.xclient.data.l[1] = CurrentTime;
            XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
            XRaiseWindow(d, w);
            XFlush(d);
            return true;
        }
        return false;
    }

    void setInTaskList(QWidget* window, bool listed) override
    {
        Display* d = qtDisplay();
        if (!d || !window)
            return;
        const auto w = static_cast<Window>(window->winId());
        const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
        const Atom skip[] = {XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False),
                             XInternAtom(d, "_NET_WM_STATE_SKIP_PAGER", False)};
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, w, &a) && a.map_state != IsUnmapped) {
            // Mapped: ask the window manager.
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = w;
            ev.xclient.message_type = state;
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = listed ? 0 : 1; // remove : add
            ev.xclient.data.l[1] = static_cast<long>(skip[0]);
            ev.xclient.data.l[2] = static_cast<long>(skip[1]);
            ev.xclient.data.l[3] = 1; // a normal application
            XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        } else {
            // Unmapped: the window's own property, read when it is mapped.
            std::vector<long> atoms;
            for (const long a2 : windowProperty<long>(d, w, state, XA_ATOM))
                if (a2 != static_cast<long>(skip[0]) && a2 != static_cast<long>(skip[1]))
                    atoms.push_back(a2);
            if (!listed)
                atoms.insert(atoms.end(), {static_cast<long>(skip[0]), static_cast<long>(skip[1])});
            XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
        }
        XFlush(d);
    }
};

// Qt names its own idea of the server time when it takes the clipboard:
// the time of the last event it handled. The server refuses a selection
// owner that names a moment before the selection's last change, so after
// another program copied while Vistrel saw no events (in the tray, keys read
// on a connection of their own) a capture would silently not reach the
// clipboard. A property changed on a window of Qt's own brings it an event
// with the server's time; Qt's time is current once Qt has handled it.
class QtServerTime final : public QAbstractNativeEventFilter {
public:
    QtServerTime()
    {
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->installNativeEventFilter(this);
    }
    ~QtServerTime() override
    {
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->removeNativeEventFilter(this);
    }

    void refresh()
    {
        Display* display = qtDisplay();
        if (!display)
            return;
        if (!window_) {
            window_ = std::make_unique<QWindow>(); // never shown
            window_->create();
            atom_ = XInternAtom(display, "_VISTREL_TIME", False);
        }
        const long zero = 0;
        seen_ = false;
        XChangeProperty(display, static_cast<Window>(window_->winId()), atom_, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&zero), 1);
        XFlush(display);
        // Served like the capture's own waits: no key or click is acted on.
        const UiWait waiting;
        QElapsedTimer t;
        t.start();
        while (!seen_ && t.elapsed() < 200) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (!seen_)
                QThread::usleep(200);
        }
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (!window_ || type != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* p = static_cast<const xcb_property_notify_event_t*>(message);
        // Qt handles the event (and takes its time) as soon as this returns.
        if (p->window == window_->winId() && p->atom == atom_)
            seen_ = true;
        return false;
    }

private:
    std::unique_ptr<QWindow> window_;
    Atom atom_ = None;
    bool seen_ = false;
};

// Qt draws windows only through a TrueColor visual of 15 bits or more a
// pixel. On a screen whose visuals are all 8-bit (PseudoColor and the other
// colour-map classes) every window stays empty and each paint logs a row of
// QPainter's complaints: said once here in words instead, and those lines
// are dropped. Captures read such a screen through its colour map.
QtMessageHandler g_qtMessages = nullptr;

void withoutPaintComplaints(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && (message.startsWith(QLatin1String("QPainter::")) ||
                                 message.startsWith(QLatin1String("QWidget::paintEngine: Should no longer be called"))))
        return;
    if (g_qtMessages)
        g_qtMessages(type, context, message);
}

void sayWhenWindowsCannotBeDrawn(Display* d)
{
    if (!d)
        return;
    XVisualInfo wanted{};
    wanted.screen = DefaultScreen(d);
    int n = 0;
    const XPtr<XVisualInfo> visuals(XGetVisualInfo(d, VisualScreenMask, &wanted, &n));
    for (int i = 0; i < n; ++i)
        if (visuals.get()[i].c_class == TrueColor && visuals.get()[i].depth >= 15)
            return;
    std::fprintf(stderr,
                 "vistrel: this X screen has %d-bit colour through a colour map only, on which Qt draws no "
                 "window: Vistrel's windows stay empty. Its keys, captures, Auto Save, printing and the "
                 "clipboard work; start the X server with 24-bit colour to see its windows\n",
                 DefaultDepth(d, DefaultScreen(d)));
    g_qtMessages = qInstallMessageHandler(withoutPaintComplaints);
}

} // namespace

Services createServices()
{
    sayWhenWindowsCannotBeDrawn(qtDisplay());
    Services s = desktopServices();
    s.windows = std::make_unique<X11WindowSystem>();
    s.keyboard = createX11Keyboard();
    s.screen = createX11Screen();
    s.pointer = createX11Pointer();
    auto serverTime = std::make_shared<QtServerTime>();
    s.clipboard = std::make_unique<QtClipboard>([serverTime] { serverTime->refresh(); });
    return s;
}

bool x11DisplayAvailable(QString* why)
{
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty()) {
        *why = QStringLiteral("DISPLAY is not set");
        return false;
    }
    DisplayPtr d(XOpenDisplay(name.constData()));
    if (!d) {
        *why = QStringLiteral("cannot open display \"%1\"").arg(QString::fromLocal8Bit(name));
        return false;
    }
    return true;
}

} // namespace platform
