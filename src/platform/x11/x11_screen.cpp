// Screen pictures from X11. Uses MIT-SHM where the server offers it (the
// picture handed out is the shared segment itself), plain XGetImage otherwise.
#include "x11_internal.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QMetaObject>
#include <QObject>
#include <QPainter>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include "core/monitors.h"
#include "x11_util.h"
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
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

// Whether a server picture is laid out as QImage::Format_RGB32 already.
bool isNativeLayout(const XImage* img, const Visual* visual)
{
    return img->bits_per_pixel == 32 && visual && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
           visual->blue_mask == 0xFF && img->byte_order == LSBFirst;
}

// Turns a server picture into a QImage. The common 32-bit TrueColor layout
// is copied row by row; anything else goes pixel by pixel.
QImage toQImage(XImage* img, const Visual* visual)
{
    QImage out(img->width, img->height, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    if (isNativeLayout(img, visual)) {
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
    // A channel of `maskShifted`'s width to 8 bits, rounded to the nearest
    // level (a 5-bit 16 is 132, not 131; a 10-bit 514 is 128).
    const auto scale = [](unsigned long v, unsigned long maskShifted) {
        return maskShifted ? static_cast<int>((v * 255 + maskShifted / 2) / maskShifted) : 0;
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

// Whether the visual's pixels are colour-map indices (8-bit PseudoColor and
// the grey and static kinds) rather than channels.
bool indexed(const Visual* visual)
{
    return visual && visual->c_class != TrueColor && visual->c_class != DirectColor;
}

// A picture of colour-map indices through the colour map's entries.
QImage fromColourMap(XImage* img, Display* d, Colormap map, const Visual* visual)
{
    QImage out(img->width, img->height, QImage::Format_RGB32);
    if (out.isNull() || visual->map_entries <= 0)
        return {};
    std::vector<XColor> entries(static_cast<std::size_t>(visual->map_entries));
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].pixel = i;
    XQueryColors(d, map, entries.data(), static_cast<int>(entries.size()));
    for (int y = 0; y < img->height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < img->width; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            const XColor& c = entries[std::min<std::size_t>(p, entries.size() - 1)];
            line[x] = qRgb(c.red >> 8, c.green >> 8, c.blue >> 8);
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

// Shared-memory segments the server writes screen pictures into. The picture
// handed out is the segment itself, not a copy: its QImage gives the segment
// back when the last copy of the picture goes, on whichever thread that is,
// and a segment nobody holds serves the next capture without new memory.
// Everything else (making, attaching, letting go) happens on the UI thread,
// which owns the display connection. Once the spare segments have been let
// go (a rest), a segment given back afterwards goes too, on the UI thread.
class ShmPool {
public:
    // Pictures held at once beyond this are read through the socket instead
    // (something holding pictures without end cannot pin shared memory).
    static constexpr std::size_t kMaxSegments = 4;

    ShmPool() : state_(std::make_shared<State>()) { state_->pool = this; }
    ShmPool(const ShmPool&) = delete;
    ShmPool& operator=(const ShmPool&) = delete;
    ~ShmPool()
    {
        std::vector<std::unique_ptr<Segment>> spare;
        {
            const std::lock_guard lock(state_->mutex);
            state_->closed = true; // pictures still out unmap their segment themselves
            for (auto& seg : state_->segments)
                detach(*seg);
            spare = takeSpare();
        }
        if (display_)
            XSync(display_, False);
        // `spare` unmaps as it goes out of scope; a call to let go posted
        // meanwhile is dropped with uiThread_.
    }

    // A picture of the root window's rectangle, or null when shared memory
    // is not available (no extension, no segment, a remote server) or too
    // many pictures are held.
    QImage grab(Display* d, Visual* visual, int depth, const QRect& r)
    {
        if (failed_)
            return {};
        if (!display_ && !XShmQueryExtension(d)) {
            failed_ = true;
            return {};
        }
        display_ = d;
        {
            const std::lock_guard lock(state_->mutex);
            state_->resting = false;
        }
        XShmSegmentInfo info{};
        XImagePtr image(XShmCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &info,
                                        static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height())));
        if (!image)
            return {};
        const auto bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
        Segment* seg = take(bytes);
        if (!seg)
            return {};
        image->data = seg->info.shmaddr;
        image->obdata = reinterpret_cast<char*>(&seg->info);
        const bool ok = XShmGetImage(d, DefaultRootWindow(d), image.get(), r.x(), r.y(), AllPlanes);
        QImage out;
        auto lease = std::make_unique<Lease>(Lease{state_, seg});
        if (ok && isNativeLayout(image.get(), visual)) {
            out = QImage(reinterpret_cast<uchar*>(seg->info.shmaddr), image->width, image->height,
                         image->bytes_per_line, QImage::Format_RGB32, &ShmPool::giveBack, lease.get());
            if (!out.isNull())
                lease.release(); // the picture gives it back
        } else if (ok) {
            out = toQImage(image.get(), visual);
        }
        if (lease)
            giveBack(lease.release());
        image->data = nullptr; // the segment, not Xlib, owns the pixels
        return out;
    }

    // Lets go of the segments no picture holds, and of those given back
    // later until the next capture.
    void releaseSpare() { letGo(/*onlyAtRest=*/false); }

private:
    void letGo(bool onlyAtRest)
    {
        std::vector<std::unique_ptr<Segment>> spare;
        {
            const std::lock_guard lock(state_->mutex);
            if (onlyAtRest && !state_->resting) { // a capture came first
                state_->releasePosted = false;
                return;
            }
            state_->resting = true;
            state_->releasePosted = false;
            spare = takeSpare();
        }
        // Xlib keeps requests until something flushes; idle, nothing would.
        if (display_ && !spare.empty())
            XFlush(display_);
    }

    struct Segment {
        XShmSegmentInfo info{};
        std::size_t bytes = 0;
        bool held = false;     // a picture uses it
        bool attached = false; // the server has it mapped
        Display* display = nullptr;
        Segment() = default;
        Segment(const Segment&) = delete;
        Segment& operator=(const Segment&) = delete;
        ~Segment()
        {
            if (info.shmaddr)
                shmdt(info.shmaddr);
        }
    };
    struct State {
        std::mutex mutex;
        std::vector<std::unique_ptr<Segment>> segments;
        ShmPool* pool = nullptr; // valid while !closed
        bool closed = false;
        bool resting = false;       // spare segments go at once
        bool releasePosted = false; // a call to let them go is on its way
    };
    struct Lease {
        std::shared_ptr<State> state;
        Segment* segment;
    };

    static void giveBack(void* p)
    {
        const std::unique_ptr<Lease> lease(static_cast<Lease*>(p));
        std::unique_ptr<Segment> gone;
        const std::lock_guard lock(lease->state->mutex);
        State& state = *lease->state;
        lease->segment->held = false;
        if (state.closed) { // the display is gone: nothing will use it again
            auto& list = state.segments;
            const auto it =
                std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.get() == lease->segment; });
            if (it != list.end()) {
                gone = std::move(*it);
                list.erase(it);
            }
        } else if (state.resting && !state.releasePosted) {
            // Posted under the lock: the pool cannot be destroyed meanwhile,
            // and a call still queued when it is goes with uiThread_.
            state.releasePosted = true;
            ShmPool* pool = state.pool;
            QMetaObject::invokeMethod(
                &pool->uiThread_, [pool] { pool->letGo(/*onlyAtRest=*/true); }, Qt::QueuedConnection);
        }
    }

    // A free segment of at least `bytes` (the smallest such), else a new one
    // (in place of a free one too small when there are as many as may be).
    Segment* take(std::size_t bytes)
    {
        std::vector<std::unique_ptr<Segment>> surplus; // unmapped on the way out
        std::unique_ptr<Segment> tooSmall;
        {
            const std::lock_guard lock(state_->mutex);
            Segment* best = nullptr;
            for (auto& seg : state_->segments)
                if (!seg->held && seg->bytes >= bytes && (!best || seg->bytes < best->bytes))
                    best = seg.get();
            if (best) {
                best->held = true;
                // One segment in hand is enough for captures in a row: the
                // other free ones go (a Print Screen needs a second one only
                // while the clipboard still holds the last picture).
                surplus = takeSpare();
                return best;
            }
            auto& list = state_->segments;
            if (list.size() >= kMaxSegments) {
                const auto it = std::find_if(list.begin(), list.end(), [](const auto& seg) { return !seg->held; });
                if (it == list.end())
                    return nullptr;
                tooSmall = std::move(*it);
                list.erase(it);
                detach(*tooSmall);
            }
        }
        auto seg = std::make_unique<Segment>();
        seg->bytes = bytes;
        seg->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (seg->info.shmid < 0) {
            failed_ = true;
            return nullptr;
        }
        void* const attached = shmat(seg->info.shmid, nullptr, 0);
        // Marked for removal now: the segment goes away with its last user,
        // whatever happens to this process.
        shmctl(seg->info.shmid, IPC_RMID, nullptr);
        if (attached == kShmFailed) {
            failed_ = true;
            return nullptr;
        }
        seg->info.shmaddr = static_cast<char*>(attached);
        seg->info.readOnly = False;
        if (!XShmAttach(display_, &seg->info)) {
            failed_ = true;
            return nullptr;
        }
        XSync(display_, False);
        seg->attached = true;
        seg->display = display_;
        seg->held = true;
        Segment* out = seg.get();
        const std::lock_guard lock(state_->mutex);
        state_->segments.push_back(std::move(seg));
        return out;
    }

    // Under the lock: the segments nobody holds, out of the list and
    // detached from the server (unmapped here when the caller drops them).
    std::vector<std::unique_ptr<Segment>> takeSpare()
    {
        std::vector<std::unique_ptr<Segment>> spare;
        auto& list = state_->segments;
        for (auto it = list.begin(); it != list.end();) {
            if (!(*it)->held) {
                detach(**it);
                spare.push_back(std::move(*it));
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        return spare;
    }

    static void detach(Segment& seg)
    {
        if (seg.attached && seg.display)
            XShmDetach(seg.display, &seg.info);
        seg.attached = false;
    }

    std::shared_ptr<State> state_;
    Display* display_ = nullptr;
    bool failed_ = false;
    QObject uiThread_; // where segments given back at rest are let go
};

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

// Pointer positions from the X server's own events, read beside Qt's.
class X11Pointer final : public PointerPositions {
public:
    X11Pointer()
    {
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->installNativeEventFilter(&pointer_);
    }
    ~X11Pointer() override
    {
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->removeNativeEventFilter(&pointer_);
    }
    X11Pointer(const X11Pointer&) = delete;
    X11Pointer& operator=(const X11Pointer&) = delete;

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

private:
    PointerEvents pointer_;
};

class X11Screen final : public ScreenSource {
    // One monitor's picture in the screen's own pixels, the monitor chosen
    // by `choose` among RandR's, asked of the server at each capture
    // (monitors added or moved since are found), with the pointer where
    // it is.
    template <typename Choose> QImage monitorPicture(Choose choose, bool withPointer)
    {
        Display* d = qtDisplay();
        if (!d)
            return {};
        const Window root = DefaultRootWindow(d);
        Window rootRet = None, child = None;
        int px = 0, py = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(d, root, &rootRet, &child, &px, &py, &wx, &wy, &mask);
        const QRect screen(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)));
        const QRect area = choose(randrMonitors(d, root), {px, py}, screen);
        QImage image = grab(area.x(), area.y(), area.width(), area.height());
        if (withPointer)
            drawPointer(image, area.topLeft());
        image.setOffset(area.topLeft());
        return image;
    }

public:
    QImage snapshot() override
    {
        // The primary display, for the frozen screen: no pointer drawn in.
        return monitorPicture(monitors::primaryArea, false);
    }

    QImage monitorUnderPointer() override { return monitorPicture(monitors::pointerArea, true); }

    QImage wholeScreen() override
    {
        Display* d = qtDisplay();
        if (!d)
            return {};
        QImage image = grab(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)));
        drawPointer(image, {0, 0});
        return image;
    }

    void setPointerDrawn(bool on) override { pointerDrawn_ = on; }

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
        QImage image = grab(r.x(), r.y(), r.width(), r.height());
        drawPointer(image, r.topLeft());
        return image;
    }

    void releaseSpare() override { shm_.releaseSpare(); }

    [[nodiscard]] QString failure() const override { return failure_; }

private:
    // The pointer's picture as the server shows it (XFixes), drawn into a
    // picture of the screen whose corner is at `corner`, when asked for.
    void drawPointer(QImage& image, QPoint corner)
    {
        Display* d = qtDisplay();
        int event = 0, error = 0;
        if (!pointerDrawn_ || image.isNull() || !d || !XFixesQueryExtension(d, &event, &error))
            return;
        const std::unique_ptr<XFixesCursorImage, decltype(&XFree)> c(XFixesGetCursorImage(d), &XFree);
        if (!c || c->width == 0 || c->height == 0 || c->width > 1024 || c->height > 1024)
            return;
        // Premultiplied ARGB, one pixel in each long.
        QImage cursor(c->width, c->height, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < cursor.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(cursor.scanLine(y));
            for (int x = 0; x < cursor.width(); ++x)
                row[x] = static_cast<QRgb>(c->pixels[y * c->width + x] & 0xFFFFFFFFu);
        }
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
            image = image.convertToFormat(QImage::Format_RGB32);
        QPainter p(&image);
        p.drawImage(QPoint(c->x - c->xhot, c->y - c->yhot) - corner, cursor);
    }

    QImage grab(int x, int y, int w, int h)
    {
        Display* d = qtDisplay();
        failure_.clear();
        if (!d || w <= 0 || h <= 0)
            return {};
        if (onXWayland(d)) {
            // XWayland shows an X11 program no Wayland program's pixels: the
            // picture would be black.
            failure_ = QStringLiteral("this X server is XWayland, which shows an X11 program nothing of the Wayland "
                                      "desktop; start Vistrel without --platform x11 to capture through the desktop");
            return {};
        }
        const int screen = DefaultScreen(d);
        Visual* visual = DefaultVisual(d, screen);
        if (!indexed(visual))
            if (QImage shared = shm_.grab(d, visual, DefaultDepth(d, screen), QRect(x, y, w, h)); !shared.isNull())
                return shared;
        XImagePtr img(XGetImage(d, RootWindow(d, screen), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                AllPlanes, ZPixmap));
        if (!img)
            return {};
        return indexed(visual) ? fromColourMap(img.get(), d, DefaultColormap(d, screen), visual)
                               : toQImage(img.get(), visual);
    }

    // Asked of the server once. XWayland 23.1 and later have an extension
    // of that name; earlier ones (Debian 12's 22.1) name every RandR output
    // "XWAYLAND<n>".
    bool onXWayland(Display* d)
    {
        if (xwayland_)
            return *xwayland_;
        int opcode = 0, event = 0, error = 0;
        bool found = XQueryExtension(d, "XWAYLAND", &opcode, &event, &error) != 0;
        if (!found && XRRQueryExtension(d, &event, &error)) {
            const std::unique_ptr<XRRScreenResources, decltype(&XRRFreeScreenResources)> res(
                XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d)), &XRRFreeScreenResources);
            for (int i = 0; res && i < res->noutput && !found; ++i) {
                const std::unique_ptr<XRROutputInfo, decltype(&XRRFreeOutputInfo)> out(
                    XRRGetOutputInfo(d, res.get(), res->outputs[i]), &XRRFreeOutputInfo);
                found = out && out->name && std::strncmp(out->name, "XWAYLAND", 8) == 0;
            }
        }
        xwayland_ = found;
        return found;
    }

    std::optional<bool> xwayland_;
    QString failure_;
    bool pointerDrawn_ = false;

    ShmPool shm_;
};

} // namespace

std::unique_ptr<ScreenSource> createX11Screen()
{
    return std::make_unique<X11Screen>();
}

std::unique_ptr<PointerPositions> createX11Pointer()
{
    return std::make_unique<X11Pointer>();
}

} // namespace platform
