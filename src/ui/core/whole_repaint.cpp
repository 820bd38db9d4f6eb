#include "core/whole_repaint.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

WholeRepaint::WholeRepaint(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

WholeRepaint::~WholeRepaint()
{
    qApp->removeEventFilter(this);
}

bool WholeRepaint::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Destroy)
        asked_.remove(static_cast<QWidget*>(watched));
    if (event->type() != QEvent::UpdateRequest)
        return QObject::eventFilter(watched, event);
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !window->isWindow() || window->isFullScreen() || window->devicePixelRatioF() <= 1.0 ||
        !window->windowHandle() || !window->windowHandle()->isExposed())
        return QObject::eventFilter(watched, event);
    // Marking the window anew asks for one more repaint, which finds
    // everything drawn: let be.
    if (asked_.remove(window))
        return QObject::eventFilter(watched, event);
    // Before this repaint runs: every control in the window is to be drawn.
    asked_.insert(window);
    window->update();
    for (QWidget* c : window->findChildren<QWidget*>())
        if (!c->isWindow() && c->isVisible())
            c->update();
    return QObject::eventFilter(watched, event);
}
