// X11 and freedesktop implementations of the platform seams.
#include "platform/clipboard.h"
#include "platform/cups_printers.h"
#include "platform/services.h"
#include "platform/x11/x11_internal.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <unistd.h>

namespace platform {
namespace {

struct XFreeDeleter {
    void operator()(void* p) const
    {
        if (p)
            XFree(p);
    }
};
template <typename T> using XPtr = std::unique_ptr<T, XFreeDeleter>;

struct DisplayCloser {
    void operator()(Display* d) const
    {
        if (d)
            XCloseDisplay(d);
    }
};

// A property of a window as raw items; empty when absent.
template <typename T> std::vector<T> windowProperty(Display* d, Window w, Atom prop, Atom type)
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

QString windowTitle(Display* d, Window w)
{
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    auto name = windowProperty<char>(d, w, netName, utf8);
    if (name.empty())
        name = windowProperty<char>(d, w, XA_WM_NAME, XA_STRING);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

class QtMessageBoxes final : public MessageBoxes {
public:
    void inform(QWidget* owner, const QString& text, const QString& title) override
    {
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, owner);
        box.exec();
    }
    bool askYesNo(QWidget* owner, const QString& text, const QString& title) override
    {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner);
        return box.exec() == QMessageBox::Yes;
    }
};

class XdgShell final : public Shell {
public:
    bool openFolder(const QString& path) override
    {
        // An argument list, not a command line: the path cannot become code.
        return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
    }
};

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
};

} // namespace

Services createServices()
{
    Services s;
    s.messages = std::make_unique<QtMessageBoxes>();
    s.shell = std::make_unique<XdgShell>();
    s.windows = std::make_unique<X11WindowSystem>();
    s.keyboard = createX11Keyboard();
    s.screen = createX11Screen();
    s.clipboard = std::make_unique<QtClipboard>();
    s.printers = std::make_unique<QtPrinters>();
    return s;
}

bool x11DisplayAvailable(QString* why)
{
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty()) {
        *why = QStringLiteral("DISPLAY is not set");
        return false;
    }
    std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(name.constData()));
    if (!d) {
        *why = QStringLiteral("cannot open display \"%1\"").arg(QString::fromLocal8Bit(name));
        return false;
    }
    return true;
}

} // namespace platform
