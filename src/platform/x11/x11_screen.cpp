// Screen pictures from X11. Uses MIT-SHM where the server offers it (one
// shared segment, kept for the next call), plain XGetImage otherwise.
#include "platform/x11/x11_internal.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>

#include "platform/monitors.h"
#include "platform/x11/x11_util.h"
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace platform {
namespace {

// What shmat(2) answers on failure.
void* const kShmFailed = reinterpret_cast<void*>(-1); // NOLINT(performance-no-int-to-ptr)

struct XImageDeleter {
    void operator()(XImage* img) const
    {
        if (img)
            XDestroyImage(img);
    }
};
using XImagePtr = std::unique_ptr<XImage, XImageDeleter>;

// Turns a server picture into a QImage. The common 32-bit TrueColor layout
// is copied row by row; anything else goes pixel by pixel.
QImage toQImage(XImage* img, const Visual* visual, QImage reuse = {})
{
    // A picture of this size that nobody else holds any more is written
    // over: no fresh memory to fault in for each capture.
    QImage out =
        reuse.size() == QSize(img->width, img->height) && reuse.format() == QImage::Format_RGB32 && reuse.isDetached()
            ? std::move(reuse)
            : QImage(img->width, img->height, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    if (img->bits_per_pixel == 32 && visual && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
        visual->blue_mask == 0xFF && img->byte_order == LSBFirst) {
        const auto rowBytes = static_cast<std::size_t>(img->width) * 4;
        for (int y = 0; y < img->height; ++y)
            std::memcpy(out.scanLine(y), img->data + static_cast<std::ptrdiff_t>(y) * img->bytes_per_line, rowBytes);
        return out;
    }
    const auto shiftOf = [](unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    const auto scale = [](unsigned long v, unsigned long maskShifted) {
        return maskShifted ? static_cast<int>(v * 255 / maskShifted) : 0;
    };
    const int rs = shiftOf(visual->red_mask), gs = shiftOf(visual->green_mask), bs = shiftOf(visual->blue_mask);
    for (int y = 0; y < img->height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < img->width; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            line[x] = qRgb(scale((p & visual->red_mask) >> rs, visual->red_mask >> rs),
                           scale((p & visual->green_mask) >> gs, visual->green_mask >> gs),
                           scale((p & visual->blue_mask) >> bs, visual->blue_mask >> bs));
        }
    }
    return out;
}

// The active monitors RandR lists (1.5 and later); none when the server
// cannot tell.
std::vector<monitors::Monitor> randrMonitors(Display* d, Window root)
{
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(d, &event, &error) || !XRRQueryVersion(d, &major, &minor) || major * 100 + minor < 105)
        return {};
    int count = 0;
    const std::unique_ptr<XRRMonitorInfo, decltype(&XRRFreeMonitors)> list(XRRGetMonitors(d, root, True, &count),
                                                                           &XRRFreeMonitors);
    std::vector<monitors::Monitor> out;
    for (int i = 0; list && i < count; ++i) {
        const XRRMonitorInfo& m = list.get()[i];
        out.push_back({QRect(m.x, m.y, m.width, m.height), m.primary != 0});
    }
    return out;
}

// Notes the XInput 2 pointer events Qt is about to deliver: window, kind,
// server time and position. The positions are the server's own (16.16
// fixed point in the event's window), read before Qt converts them to its
// scaled units. Qt reads a batch of events before it delivers any, so each
// delivered event is matched by its kind and time, oldest first.
class PointerEvents final : public QAbstractNativeEventFilter {
public:
    enum Kind : std::uint16_t { Press = 4, Release = 5, Motion = 6 };

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7F) != XCB_GE_GENERIC)
            return false;
        // An XI2 device event as libxcb hands it over: the 32-byte header
        // (kind at 8, time at 12, event window at 24), libxcb's full
        // sequence number, then the root and the event positions.
        const auto* bytes = static_cast<const std::uint8_t*>(message);
        Seen s;
        std::memcpy(&s.kind, bytes + 8, sizeof s.kind);
        if (s.kind != Press && s.kind != Release && s.kind != Motion)
            return false;
        std::int32_t x = 0, y = 0;
        std::memcpy(&s.time, bytes + 12, sizeof s.time);
        std::memcpy(&s.window, bytes + 24, sizeof s.window);
        std::memcpy(&x, bytes + 44, sizeof x);
        std::memcpy(&y, bytes + 48, sizeof y);
        s.at = QPoint(x >> 16, y >> 16); // floor: the pixel the pointer is in
        seen_.push_back(s);
        if (seen_.size() > 256)
            seen_.pop_front();
        return false;
    }

    // The event of that window, kind and time whose position is nearest to
    // `hint` (events within one millisecond share a time; Qt may drop some
    // motions it read); it and everything older are forgotten.
    [[nodiscard]] std::optional<QPoint> take(std::uint32_t window, std::uint16_t kind, std::uint32_t time, QPointF hint)
    {
        auto best = seen_.end();
        double bestDistance = 0;
        for (auto it = seen_.begin(); it != seen_.end(); ++it) {
            if (it->window != window || it->kind != kind || it->time != time)
                continue;
            const double distance = std::hypot(it->at.x() - hint.x(), it->at.y() - hint.y());
            if (best == seen_.end() || distance < bestDistance) {
                best = it;
                bestDistance = distance;
            }
        }
        // Qt's position is off by less than its unit (a few pixels at most);
        // farther away it is another event.
        if (best == seen_.end() || bestDistance > 4)
            return std::nullopt;
        const QPoint at = best->at;
        seen_.erase(seen_.begin(), best + 1);
        return at;
    }

private:
    struct Seen {
        std::uint32_t window = 0;
        std::uint16_t kind = 0;
        std::uint32_t time = 0;
        QPoint at;
    };
    std::deque<Seen> seen_;
};

class X11Screen final : public ScreenSource {
public:
    X11Screen()
    {
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->installNativeEventFilter(&pointer_);
    }
    ~X11Screen() override
    {
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->removeNativeEventFilter(&pointer_);
        releaseShm();
    }

    std::optional<QPoint> pointerIn(const QWidget* window, int eventType, unsigned long time, QPointF hint) override
    {
        if (!window || !window->internalWinId())
            return std::nullopt;
        std::uint16_t kind = 0;
        switch (eventType) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            kind = PointerEvents::Press;
            break;
        case QEvent::MouseButtonRelease:
            kind = PointerEvents::Release;
            break;
        case QEvent::MouseMove:
            kind = PointerEvents::Motion;
            break;
        default:
            return std::nullopt;
        }
        return pointer_.take(static_cast<std::uint32_t>(window->internalWinId()), kind,
                             static_cast<std::uint32_t>(time), hint);
    }

    QImage snapshot() override
    {
        Display* d = qtDisplay();
        if (!d)
            return {};
        // The primary display in the screen's own pixels, asked of the
        // server at each capture: monitors added or moved since are found.
        const Window root = DefaultRootWindow(d);
        Window rootRet = None, child = None;
        int px = 0, py = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(d, root, &rootRet, &child, &px, &py, &wx, &wy, &mask);
        const QRect screen(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)));
        const QRect area = monitors::primaryArea(randrMonitors(d, root), {px, py}, screen);
        // The frozen screens let their snapshot go when they close, so its
        // memory serves the next one.
        QImage image = grab(area.x(), area.y(), area.width(), area.height(), std::move(lastSnapshot_));
        image.setOffset(area.topLeft());
        lastSnapshot_ = image;
        return image;
    }

    QImage wholeScreen() override
    {
        Display* d = qtDisplay();
        if (!d)
            return {};
        return grab(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)));
    }

    QImage activeWindow() override
    {
        Display* d = qtDisplay();
        if (!d)
            return {};
        const Window root = DefaultRootWindow(d);
        const auto active = windowProperty<long>(d, root, XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW);
        if (active.empty())
            return {};
        Window w = static_cast<Window>(active.front());
        if (w == None)
            return {};
        // The window manager's frame is the ancestor that is a child of the root.
        for (;;) {
            Window rootRet = None, parent = None;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(d, w, &rootRet, &parent, &children, &count))
                return {};
            if (children)
                XFree(children);
            if (parent == root || parent == None)
                break;
            w = parent;
        }
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
            return {};
        const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
        const QRect r = QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width)
                            .intersected(QRect(0, 0, sw, sh));
        if (r.isEmpty())
            return {};
        return grab(r.x(), r.y(), r.width(), r.height());
    }

private:
    QImage grab(int x, int y, int w, int h, QImage reuse = {})
    {
        Display* d = qtDisplay();
        if (!d || w <= 0 || h <= 0)
            return {};
        const int screen = DefaultScreen(d);
        Visual* visual = DefaultVisual(d, screen);
        const Window root = RootWindow(d, screen);
        if (XShmImage* shm = shmImage(d, visual, DefaultDepth(d, screen), w, h)) {
            // XShmGetImage fills the whole image: use one of exactly this size.
            if (XShmGetImage(d, root, shm, x, y, AllPlanes))
                return toQImage(shm, visual, std::move(reuse));
        }
        XImagePtr img(XGetImage(d, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap));
        return img ? toQImage(img.get(), visual, std::move(reuse)) : QImage();
    }

    using XShmImage = XImage;

    QImage lastSnapshot_;

    // The shared image for this size, made or re-made when the size changes.
    XShmImage* shmImage(Display* d, Visual* visual, int depth, int w, int h)
    {
        if (shmFailed_)
            return nullptr;
        if (image_ && image_->width == w && image_->height == h)
            return image_;
        releaseShm();
        if (!XShmQueryExtension(d)) {
            shmFailed_ = true;
            return nullptr;
        }
        image_ = XShmCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &info_,
                                 static_cast<unsigned>(w), static_cast<unsigned>(h));
        if (!image_)
            return nullptr;
        info_.shmid =
            shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
        if (info_.shmid < 0) {
            releaseShm();
            shmFailed_ = true;
            return nullptr;
        }
        void* const attached = shmat(info_.shmid, nullptr, 0);
        const bool mapped = attached != kShmFailed;
        info_.shmaddr = image_->data = mapped ? static_cast<char*>(attached) : nullptr;
        // Marked for removal now: the segment goes away with its last user,
        // whatever happens to this process.
        shmctl(info_.shmid, IPC_RMID, nullptr);
        info_.readOnly = False;
        if (!mapped || !XShmAttach(d, &info_)) {
            releaseShm();
            shmFailed_ = true;
            return nullptr;
        }
        XSync(d, False);
        attached_ = true;
        display_ = d;
        return image_;
    }

    void releaseShm()
    {
        if (attached_ && display_) {
            XShmDetach(display_, &info_);
            XSync(display_, False);
        }
        attached_ = false;
        if (info_.shmaddr)
            shmdt(info_.shmaddr);
        info_.shmaddr = nullptr;
        if (image_) {
            image_->data = nullptr; // the segment, not Xlib, owned the pixels
            XDestroyImage(image_);
            image_ = nullptr;
        }
    }

    PointerEvents pointer_;
    XShmSegmentInfo info_{};
    XShmImage* image_ = nullptr;
    Display* display_ = nullptr;
    bool attached_ = false;
    bool shmFailed_ = false;
};

} // namespace

std::unique_ptr<ScreenSource> createX11Screen()
{
    return std::make_unique<X11Screen>();
}

} // namespace platform
