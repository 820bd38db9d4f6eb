#include "crop/frozen_screen.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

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
    if (const QScreen* s = QGuiApplication::primaryScreen())
        setGeometry(s->geometry());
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
}

void FrozenScreen::grabInput()
{
    // Another client may hold a grab for a moment (a desktop's own Print
    // binding while the key is down), so a refused grab is tried again.
    QWindow* w = windowHandle();
    if (!w || !isVisible())
        return;
    const bool keyboard = w->setKeyboardGrabEnabled(true);
    const bool pointer = w->setMouseGrabEnabled(true);
    if ((!keyboard || !pointer) && ++grabTries_ < 100)
        QTimer::singleShot(20, this, &FrozenScreen::grabInput);
}

void FrozenScreen::releaseInput()
{
    grabTries_ = 100; // no retry pending may grab again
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

void FrozenScreen::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    for (const QRect& r : event->region())
        p.drawImage(r, snapshot_, r);
    paintOver(p, event->region());
}

void FrozenScreen::paintOver(QPainter&, const QRegion&)
{
}
