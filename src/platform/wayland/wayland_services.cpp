// Wayland implementations of the platform seams.
#include "wayland_services.h"

#include "clipboard.h"
#include "desktop.h"
#include "kwin_screen.h"
#include "portal_screen.h"
#include "portal_shortcuts.h"
#include "sway_ipc.h"
#include "ui_wait.h"
#include "wayland_connection.h"
#include "wayland_internal.h"
#include "x11_selection.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>

namespace platform {
namespace {

// No client reads another's keys on Wayland: the desktop's own keyboard
// settings run `vistrel --capture …` instead. The poll finds nothing here.
class NoKeyboard final : public Keyboard {
public:
    bool asyncKeyState(int) override { return false; }
    bool keyState(int) override { return false; }
    void refresh() override {}
    [[nodiscard]] bool idle() const override { return true; }
};

// Captures where the compositor offers no way to copy the screen: each is
// empty, and says why once.
class NoScreen final : public ScreenSource {
public:
    QImage snapshot() override { return nothing(); }
    QImage wholeScreen() override { return nothing(); }
    QImage activeWindow() override { return nothing(); }
    [[nodiscard]] QString failure() const override { return kWhy; }
    [[nodiscard]] ScreenCapabilities capabilities() const override
    {
        return {false, false, false, true, true, kWhy, {}};
    }

private:
    static inline const QString kWhy = QStringLiteral("this Wayland desktop offers no way to capture the screen");
    QImage nothing()
    {
        if (!said_)
            std::fputs("vistrel: this Wayland desktop offers no way to capture the screen (neither the image copy "
                       "capture nor the screen copy protocol, nor a desktop portal with Screenshot)\n",
                       stderr);
        said_ = true;
        return {};
    }
    bool said_ = false;
};

// Where the pointer was, to the fraction of a unit: Qt hands its widgets
// positions rounded to whole units, so on a scaled output a press between
// two units would land a device pixel off. The window's own event still has
// the compositor's exact position; it is kept here until the widget asks.
class ExactPointer final : public QObject {
public:
    ExactPointer() { qApp->installEventFilter(this); }
    ~ExactPointer() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }

    std::optional<QPoint> take(const QWidget* widget, int type, unsigned long time)
    {
        const QWindow* window = widget ? widget->windowHandle() : nullptr;
        if (!window)
            return std::nullopt;
        const QScreen* screen = window->screen();
        const double scale =
            screen && ratios_.contains(screen->name()) ? ratios_.value(screen->name()) : window->devicePixelRatio();
        for (auto it = seen_.rbegin(); it != seen_.rend(); ++it)
            if (it->window == window && it->type == type && it->time == time) {
                return QPoint(static_cast<int>(std::floor(it->position.x() * scale)),
                              static_cast<int>(std::floor(it->position.y() * scale)));
            }
        return std::nullopt;
    }

    // The device pixels per unit on a screen, as a snapshot of it showed: at
    // a fractional scale Qt knows only the integer scale above it.
    void setRatio(const QString& screen, double ratio) { ratios_.insert(screen, ratio); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            if (watched->isWindowType()) {
                const auto* e = static_cast<const QMouseEvent*>(event);
                seen_.push_back({static_cast<const QWindow*>(watched), e->type(), e->timestamp(), e->position()});
                if (seen_.size() > 64)
                    seen_.pop_front();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    struct Seen {
        const QWindow* window;
        int type;
        unsigned long time;
        QPointF position;
    };
    std::deque<Seen> seen_;
    QHash<QString, double> ratios_;
};

class WaylandPointer final : public PointerPositions {
public:
    explicit WaylandPointer(std::shared_ptr<ExactPointer> pointer) : pointer_(std::move(pointer)) {}
    std::optional<QPoint> pointerIn(const QWidget* window, int eventType, unsigned long time, QPointF) override
    {
        return pointer_->take(window, eventType, time);
    }

private:
    std::shared_ptr<ExactPointer> pointer_;
};

// The chosen screen source, with two things it cannot know itself: each
// snapshot's device pixels per unit go to the pointer positions, and a
// failure is told with `hint`, what is known of why the desktop may make
// no pictures.
class ScaleNotingScreen final : public ScreenSource {
public:
    ScaleNotingScreen(std::unique_ptr<ScreenSource> source, QString hint, std::shared_ptr<ExactPointer> pointer)
        : source_(std::move(source)), hint_(std::move(hint)), pointer_(std::move(pointer))
    {
    }
    QImage snapshot() override
    {
        QImage image = source_->snapshot();
        if (const QScreen* s = QGuiApplication::screenAt(image.offset()); s && s->geometry().width() > 0)
            pointer_->setRatio(s->name(), static_cast<double>(image.width()) / s->geometry().width());
        return image;
    }
    QImage wholeScreen() override { return source_->wholeScreen(); }
    QImage activeWindow() override { return source_->activeWindow(); }
    QImage monitorUnderPointer() override { return source_->monitorUnderPointer(); }
    void setPointerDrawn(bool on) override { source_->setPointerDrawn(on); }
    // A window the source cannot take is told with the hint too (on Plasma
    // without screenshots, that no capture can be had at all).
    [[nodiscard]] ScreenCapabilities capabilities() const override
    {
        ScreenCapabilities can = source_->capabilities();
        if (!can.oneWindow && !can.whyNoWindow.isEmpty() && !hint_.isEmpty())
            can.whyNoWindow += QStringLiteral("; ") + hint_;
        return can;
    }
    [[nodiscard]] QString failure() const override
    {
        const QString why = source_->failure();
        return why.isEmpty() || hint_.isEmpty() ? why : why + QStringLiteral("; ") + hint_;
    }
    void releaseSpare() override { source_->releaseSpare(); }

private:
    std::unique_ptr<ScreenSource> source_;
    QString hint_;
    std::shared_ptr<ExactPointer> pointer_;
};

// The clipboard where the compositor lets only the window in focus set it
// and offers no data control (GNOME). The picture goes onto X11's clipboard
// through XWayland, which the compositor carries over to Wayland programs
// whatever has the focus. Not through Qt as well: a Wayland offer taken
// meanwhile (with a window of ours in focus, or one the compositor still
// counts so) makes the compositor drop the X11 one, and a later picture
// offered on X11 then loses to the older Wayland one. Without XWayland the
// picture goes through Qt, and where no window of ours has the focus the
// user is told at once, never left to find the clipboard unchanged.
class XWaylandClipboard final : public Clipboard {
public:
    void setImage(const QImage& image) override
    {
        QString why;
        if (!x11_ || x11_->broken())
            x11_ = X11Selection::open(&why);
        if (x11_ && x11_->offer(image))
            return;
        if (!x11_ && !saidNoX11_) {
            std::fprintf(stderr, "vistrel: the clipboard through XWayland cannot be had: %s\n", qPrintable(why));
            saidNoX11_ = true;
        }
        qt_.setImage(image);
        if (QGuiApplication::focusWindow())
            return;
        if (why.isEmpty())
            why = QStringLiteral("the X server (XWayland) did not let Vistrel hold the clipboard");
        notifications_->warn(QStringLiteral("The picture is not on the clipboard"),
                             QStringLiteral("The desktop lets only the window in front set the clipboard, and %1. "
                                            "Vistrel's window shows the picture.")
                                 .arg(why));
    }

private:
    QtClipboard qt_;
    std::unique_ptr<X11Selection> x11_; // made at the first picture
    bool saidNoX11_ = false;
    std::unique_ptr<Notifications> notifications_ = createDesktopNotifications();
};

// A round trip to the compositor on Qt's own connection (on Qt 6.4, which
// does not hand it out, on a connection made for it, which the compositor
// reads beside Qt's), on a queue of its own so that Qt's thread, which
// reads the same connection, dispatches none of it. False when no answer
// came within `timeoutMs`.
bool syncWithCompositor(int timeoutMs)
{
    wl_display* d = nullptr;
    std::unique_ptr<wl_display, void (*)(wl_display*)> own(nullptr, wl_display_disconnect);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (auto* wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>())
        d = wayland->display();
#endif
    if (!d) {
        own.reset(wl_display_connect(nullptr));
        d = own.get();
    }
    if (!d)
        return false;
    std::unique_ptr<wl_event_queue, void (*)(wl_event_queue*)> queue(wl_display_create_queue(d),
                                                                     wl_event_queue_destroy);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(d));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue.get());
    const wl::Ptr<wl_callback> callback(wl_display_sync(wrapper));
    wl_proxy_wrapper_destroy(wrapper);
    bool synced = false;
    static const wl_callback_listener listener{
        [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback_add_listener(callback.get(), &listener, &synced);
    return wl::dispatchUntil(
        d, queue.get(), [&synced] { return synced; }, timeoutMs);
}

class WaylandWindowSystem final : public WindowSystem {
public:
    bool activateWindowByTitle(const QString& title) override
    {
        // Only a compositor with a command channel lets a client raise
        // another's window: sway does.
        if (title.contains(QLatin1Char('"')) || title.contains(QLatin1Char('\\')))
            return false;
        const QString command = QStringLiteral("[title=\"^%1$\"] focus").arg(QRegularExpression::escape(title));
        const auto reply = sway::ask(sway::Message::RunCommand, command.toUtf8());
        return reply && reply->array().first().toObject().value(QLatin1String("success")).toBool();
    }
    // Wayland leaves the task list to the compositor.
    void setInTaskList(QWidget*, bool) override {}
    // sway and Hyprland tile: a window asked to minimise stays where it is.
    bool canMinimise() const override
    {
        const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
        return !desktop.contains(QLatin1String("sway"), Qt::CaseInsensitive) &&
               !desktop.contains(QLatin1String("hyprland"), Qt::CaseInsensitive) &&
               qEnvironmentVariableIsEmpty("SWAYSOCK");
    }
    // Qt's Wayland shell reads the token from the environment at a window's
    // next activation and then removes it (xdg-activation).
    void useActivationToken(const QByteArray& token) override
    {
        if (!token.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", token);
    }
    // Qt sends what it asked of the compositor (a menu's surface gone) as
    // its event loop next runs, and our windows draw what changed as the
    // menu went (a menu bar's item no longer lit) as they serve their
    // events; a round trip on Qt's connection after that has the compositor
    // done with both, and a capture then copies the compositor's next
    // frame, drawn without the menu.
    void whenRedrawn(QObject* context, int boundMs, std::function<void()> done) override
    {
        QTimer::singleShot(0, context, [boundMs, done = std::move(done)] {
            {
                const UiWait waiting;
                for (int pass = 0; pass < kDrawPasses; ++pass)
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                syncWithCompositor(boundMs);
            }
            done();
        });
    }

private:
    // Passes of the event loop a window takes to draw after a change: the
    // update it asked for, then its painting and the buffer it sends.
    static constexpr int kDrawPasses = 2;
};

} // namespace

Services createWaylandServices()
{
    Services s = desktopServices();
    s.windows = std::make_unique<WaylandWindowSystem>();
    s.keyboard = std::make_unique<NoKeyboard>();
    // "ext" and "screencopy" force the standard and the wlroots protocols,
    // for the clipboard too; "kwin" and "portal" force a screen source only.
    const QByteArray forced = qgetenv("VISTREL_SCREEN_BACKEND");
    if (forced.isEmpty() || forced == "ext")
        s.screen = createCopyScreen(CopyProtocol::Ext);
    if (!s.screen && (forced.isEmpty() || forced == "screencopy"))
        s.screen = createCopyScreen(CopyProtocol::Wlroots);
    QString hint;
    if (!s.screen && (forced.isEmpty() || forced == "kwin")) {
        bool withoutScreenshots = false;
        s.screen = createKWinScreen(&withoutScreenshots);
        // Plasma's portal asks KWin for its pictures too.
        if (withoutScreenshots)
            hint = QStringLiteral("KWin offers no screenshots here: its screenshot effect runs only while KWin "
                                  "composites with OpenGL, which it cannot without a GPU device (as in a virtual "
                                  "machine without 3D acceleration)");
    }
    if (!s.screen && (forced.isEmpty() || forced == "portal"))
        s.screen = createPortalScreen();
    if (!s.screen)
        s.screen = std::make_unique<NoScreen>();
    auto pointer = std::make_shared<ExactPointer>();
    s.screen = std::make_unique<ScaleNotingScreen>(std::move(s.screen), hint, pointer);
    s.pointer = std::make_unique<WaylandPointer>(pointer);
    if (forced != "screencopy")
        s.clipboard = createDataControlClipboard(CopyProtocol::Ext);
    if (!s.clipboard && forced != "ext")
        s.clipboard = createDataControlClipboard(CopyProtocol::Wlroots);
    if (!s.clipboard)
        s.clipboard = std::make_unique<XWaylandClipboard>();
    s.shortcuts = createPortalShortcuts();
    return s;
}

bool waylandDisplayAvailable(QString* why)
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        *why = QStringLiteral("WAYLAND_DISPLAY is not set");
        return false;
    }
    wl_display* d = wl_display_connect(nullptr);
    if (!d) {
        *why = QStringLiteral("cannot reach the compositor at \"%1\"").arg(qEnvironmentVariable("WAYLAND_DISPLAY"));
        return false;
    }
    wl_display_disconnect(d);
    return true;
}

} // namespace platform
