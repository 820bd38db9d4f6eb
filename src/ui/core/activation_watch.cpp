#include "core/activation_watch.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

ActivationWatch::ActivationWatch(QWidget& window) : QObject(&window), window_(window)
{
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &ActivationWatch::focusMoved);
    window_.installEventFilter(this);
}

void ActivationWatch::focusMoved(QWindow* now)
{
    if (!now)
        return; // focus left the program: no activation among our windows
    QWindow* mine = window_.windowHandle();
    const bool wasOther = lastOwnFocus_ != mine;
    lastOwnFocus_ = now;
    if (now == mine && wasOther)
        emit activated();
}

bool ActivationWatch::eventFilter(QObject* watched, QEvent* event)
{
    // Showing the window again is a fresh activation.
    if (watched == &window_ && event->type() == QEvent::Hide && !event->spontaneous())
        lastOwnFocus_ = nullptr;
    return QObject::eventFilter(watched, event);
}
