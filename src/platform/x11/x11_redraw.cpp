// Waiting for the screen to be drawn again after one of our windows left it
// (a menu whose item starts a capture).
#include "x11_internal.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <memory>

namespace platform {
namespace {

struct DisplayCloser {
    void operator()(Display* d) const
    {
        if (d)
            XCloseDisplay(d);
    }
};

// A round trip on Qt's connection has the server unmap what Qt hid, paint
// the background where it was and ask each window beneath to draw itself
// again. Those windows (ours among them) then draw, each as soon as it
// reads its Expose event, and the screen's damage says when they do: it is
// drawn again once no window has drawn for two frames. Where a compositor
// makes the screen, it must have drawn at least once since.
class RedrawWatch final : public QObject {
public:
    static constexpr int kQuietMs = 33; // two frames at 60 Hz

    RedrawWatch(QObject* context, int boundMs, std::function<void()> done) : QObject(context), done_(std::move(done))
    {
        Display* qt = qtDisplay();
        if (qt) {
            XSync(qt, False);
            own_.reset(XOpenDisplay(DisplayString(qt)));
        }
        int base = 0, error = 0;
        if (own_ && XDamageQueryExtension(own_.get(), &base, &error)) {
            Display* d = own_.get();
            damageEvent_ = base + XDamageNotify;
            const int screen = DefaultScreen(d);
            damage_ = XDamageCreate(d, RootWindow(d, screen), XDamageReportNonEmpty);
            const QByteArray manager = "_NET_WM_CM_S" + QByteArray::number(screen);
            composited_ = XGetSelectionOwner(d, XInternAtom(d, manager.constData(), False)) != None;
            XFlush(d);
            notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(d), QSocketNotifier::Read);
            connect(notifier_.get(), &QSocketNotifier::activated, this, &RedrawWatch::readDamage);
        }
        quiet_.setSingleShot(true);
        connect(&quiet_, &QTimer::timeout, this, [this] {
            if (drawn_ || !composited_)
                finish();
        });
        quiet_.start(kQuietMs);
        // Damage told while the round trip above waited for its answer is
        // in Xlib's queue already, where the socket says nothing of it.
        if (notifier_)
            readDamage();
        QTimer::singleShot(boundMs, this, &RedrawWatch::finish);
    }
    ~RedrawWatch() override
    {
        notifier_.reset();
        if (damage_)
            XDamageDestroy(own_.get(), damage_);
    }
    RedrawWatch(const RedrawWatch&) = delete;
    RedrawWatch& operator=(const RedrawWatch&) = delete;

private:
    void readDamage()
    {
        Display* d = own_.get();
        bool seen = false;
        while (XPending(d) > 0) {
            XEvent e{};
            XNextEvent(d, &e);
            seen = seen || e.type == damageEvent_;
        }
        if (!seen)
            return;
        // Emptied, so that the next drawing is told again.
        XDamageSubtract(d, damage_, None, None);
        XFlush(d);
        drawn_ = true;
        quiet_.start(kQuietMs);
    }

    void finish()
    {
        if (finished_)
            return;
        finished_ = true;
        quiet_.stop();
        const auto done = std::move(done_);
        deleteLater();
        done();
    }

    std::function<void()> done_;
    std::unique_ptr<Display, DisplayCloser> own_; // the damage is read on a connection of its own
    std::unique_ptr<QSocketNotifier> notifier_;
    Damage damage_ = None;
    int damageEvent_ = -1;
    bool composited_ = false;
    bool drawn_ = false; // some window drew since the wait began
    bool finished_ = false;
    QTimer quiet_;
};

} // namespace

void whenX11Redrawn(QObject* context, int boundMs, std::function<void()> done)
{
    new RedrawWatch(context, boundMs, std::move(done)); // owned by the context until it finishes
}

} // namespace platform
