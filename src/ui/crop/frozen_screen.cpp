#include "crop/frozen_screen.h"

#include "test_ready.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>

FrozenScreen::FrozenScreen(QWidget* parent) : QWidget(parent)
{
    // Unmanaged and on top: it appears at once, exactly over the screen,
    // and never in a task bar.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    winId(); // make the native window now, not at the key press
}

void FrozenScreen::freeze(const QImage& snapshot)
{
    snapshot_ = snapshot;
    snapshot_.setDevicePixelRatio(1.0);
    // Over the display the snapshot shows. Qt keeps a screen's corner in X
    // pixels and divides only its size by the screen's scale.
    const QPoint corner = snapshot.offset();
    QScreen* s = QGuiApplication::screenAt(corner);
    if (!s)
        s = QGuiApplication::primaryScreen();
    if (s) {
        // A Wayland surface keeps the buffer scale of the output it was made
        // for: on an output of another scale it is made anew (it is hidden).
        if (onWayland() && internalWinId() && screen() != s)
            destroy();
        scale_ = s->devicePixelRatio();
        // At a fractional scale a Wayland output says the integer above it
        // and shrinks what it is given: the snapshot's pixels per logical
        // unit are the true scale.
        if (onWayland() && s->geometry().width() > 0)
            scale_ = static_cast<double>(snapshot.width()) / s->geometry().width();
        setScreen(s);
        setGeometry(QRect(corner, QSize(static_cast<int>(std::ceil(snapshot.width() / scale_)),
                                        static_cast<int>(std::ceil(snapshot.height() / scale_)))));
    }
    // A Wayland client cannot place its windows: a full-screen window on the
    // chosen output is how it covers one, above panels and bars.
    // The state is set afresh each time, so that a window made anew for
    // another output asks for it too.
    if (onWayland()) {
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        showFullScreen();
    } else
        show();
    raise();
    grabTries_ = 0;
    grabInput();
}

void FrozenScreen::unfreeze()
{
    releaseInput();
    hide();
    snapshot_ = QImage();
    emit unfrozen();
}

void FrozenScreen::releaseMemory()
{
    if (isHidden() && internalWinId())
        destroy();
}

bool FrozenScreen::onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void FrozenScreen::grabInput()
{
    // On Wayland the full-screen window has the keyboard and the pointer
    // while it is shown; no client can grab them.
    if (onWayland()) {
        testready::announce("frozen");
        return;
    }
    // Another client may hold a grab for a moment (a desktop's own Print
    // binding while the key is down), so a refused grab is tried again.
    QWindow* w = windowHandle();
    if (!w || !isVisible())
        return;
    const bool keyboard = w->setKeyboardGrabEnabled(true);
    const bool pointer = w->setMouseGrabEnabled(true);
    if (keyboard && pointer)
        testready::announce("frozen");
    else if (++grabTries_ < 100)
        QTimer::singleShot(20, this, &FrozenScreen::grabInput);
}

void FrozenScreen::releaseInput()
{
    grabTries_ = 100; // no retry pending may grab again
    if (onWayland())
        return;
    if (QWindow* w = windowHandle()) {
        w->setKeyboardGrabEnabled(false);
        w->setMouseGrabEnabled(false);
    }
}

void FrozenScreen::hideEvent(QHideEvent* event)
{
    releaseInput();
    QWidget::hideEvent(event);
}

QPoint FrozenScreen::toDevice(const QMouseEvent* event) const
{
    const QPointF scaled = event->position() * scale_;
    if (pointer_)
        if (const auto exact = pointer_(this, event->type(), event->timestamp(), scaled))
            return *exact;
    return toDevice(event->position());
}

QPoint FrozenScreen::toDevice(QPointF position) const
{
    return {static_cast<int>(std::floor(position.x() * scale_)), static_cast<int>(std::floor(position.y() * scale_))};
}

void FrozenScreen::updateDevice(const QRect& rect)
{
    // The widget pixels that hold any of these device pixels.
    const QRectF logical(rect.x() / scale_, rect.y() / scale_, rect.width() / scale_, rect.height() / scale_);
    update(logical.toAlignedRect());
}

void FrozenScreen::updateDevice(const QRegion& region)
{
    for (const QRect& r : region)
        updateDevice(r);
}

void FrozenScreen::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // Draw in the screen's pixels: the snapshot lands 1:1 on the display.
    p.scale(1 / scale_, 1 / scale_);
    QRegion device;
    for (const QRect& r : event->region()) {
        const QRect d = QRectF(r.x() * scale_, r.y() * scale_, r.width() * scale_, r.height() * scale_)
                            .toAlignedRect()
                            .intersected(snapshot_.rect());
        device += d;
    }
    for (const QRect& r : device)
        p.drawImage(r.topLeft(), snapshot_, r);
    paintOver(p, device);
}

void FrozenScreen::paintOver(QPainter&, const QRegion&)
{
}
