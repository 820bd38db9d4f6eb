#include "core/fit_screen.h"

#include "core/dialog_look.h"
#include "core/keyboard_order.h"
#include "twips.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QRect>
#include <QScrollArea>
#include <QWidget>

namespace {

QScrollArea* scrollAreaFor(QWidget* window, QWidget* body)
{
    auto* area = new QScrollArea(window);
    area->setObjectName(QStringLiteral("FitScroll"));
    area->setAccessibleName(window->windowTitle());
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(false);
    area->setWidget(body);
    // Shown also where the window is up already (a child made later is not).
    area->show();
    // The control that takes the focus (Tab, a mnemonic) is scrolled into
    // view.
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
        if (now && area->widget() && area->widget()->isAncestorOf(now))
            area->ensureWidgetVisible(now);
    });
    return area;
}

bool isFitScroll(const QWidget* w)
{
    return qobject_cast<const QScrollArea*>(w) && w->objectName() == QLatin1String("FitScroll");
}

// The widget of a layout that holds the window's controls: the largest.
QWidget* bodyOf(const QLayout& layout)
{
    QWidget* body = nullptr;
    for (int i = 0; i < layout.count(); ++i) {
        QWidget* w = layout.itemAt(i)->widget();
        if (w && !qobject_cast<QMenuBar*>(w) && (!body || w->width() * w->height() > body->width() * body->height()))
            body = w;
    }
    return body;
}

void scrollWithin(QWidget* window, QSize room)
{
    const QSize target = window->size().boundedTo(room);
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        QWidget* body = main->centralWidget();
        if (!body)
            return;
        const QSize around = window->size() - body->size(); // the menu bar
        // Fitted to a screen before (opened on a larger one): its scroll
        // area is fitted again.
        if (qobject_cast<QScrollArea*>(body) && !isFitScroll(body))
            return; // scrolls of its own
        if (!isFitScroll(body)) {
            main->takeCentralWidget();
            main->setCentralWidget(scrollAreaFor(window, body));
        }
        main->centralWidget()->setFixedSize(target - around);
        window->setFixedSize(target);
    } else if (QLayout* layout = window->layout()) {
        QWidget* body = bodyOf(*layout);
        if (!body)
            return;
        const QSize around = window->size() - body->size();
        if (qobject_cast<QScrollArea*>(body) && !isFitScroll(body))
            return;                                                                 // scrolls of its own
        auto* area = isFitScroll(body) ? static_cast<QScrollArea*>(body) : nullptr; // fitted before: fitted again
        if (!area) {
            auto* stand = new QWidget; // holds the body's place while it moves
            layout->replaceWidget(body, stand);
            area = scrollAreaFor(window, body);
            delete layout->replaceWidget(stand, area);
            delete stand;
        }
        area->setFixedSize(target - around);
        if (window->minimumSize() == window->maximumSize())
            window->setFixedSize(target);
        else
            window->resize(target);
    } else {
        // Controls placed by their own geometry: moved, places kept, onto
        // one body inside the scroll area.
        if (auto* area = window->findChild<QScrollArea*>(QStringLiteral("FitScroll"), Qt::FindDirectChildrenOnly)) {
            window->setFixedSize(target); // fitted before: fitted again
            area->setGeometry(QRect(QPoint(0, 0), target));
            return;
        }
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("FitBody"));
        body->setFixedSize(window->size());
        for (QObject* o : window->children()) {
            auto* c = qobject_cast<QWidget*>(o);
            if (!c || c->isWindow())
                continue;
            const bool shown = !c->isHidden();
            const QRect at = c->geometry();
            c->setParent(body);
            c->setGeometry(at);
            c->setVisible(shown);
        }
        QScrollArea* area = scrollAreaFor(window, body);
        window->setFixedSize(target);
        area->setGeometry(QRect(QPoint(0, 0), target));
    }
    setReadingOrder(window);
}

} // namespace

namespace {

bool frameKnown(const QWidget* window)
{
    return window->frameGeometry() != window->geometry();
}

} // namespace

QMargins frameAllowance(const QWidget* window)
{
    if (frameKnown(window)) {
        const QRect frame = window->frameGeometry(), inside = window->geometry();
        return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                frame.bottom() - inside.bottom()};
    }
    // A border as wide as the sides' half of the width allowed, the caption
    // above the window. A Wayland desktop places a dialog itself, centred
    // over its owner (sway does not keep it on the output): the caption is
    // allowed for below as well, so that centred over a main window in the
    // middle of the output it stays on it.
    const double dpi = look::screenDpi(window);
    const int side = twips::toPixels(60, dpi);
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    return {side, twips::toPixels(465, dpi) - side, side, wayland ? twips::toPixels(465, dpi) : side};
}

void moveFrameTo(QWidget* window, QPoint at)
{
    if (frameKnown(window)) {
        window->move(at);
        return;
    }
    const QMargins frame = frameAllowance(window);
    window->move(at + QPoint(frame.left(), frame.top()));
}

QSize fitToScreen(QWidget* window, const QRect& area)
{
    // A window laid out by a layout has its size only once the layout has
    // run (before the first show it has none).
    if (QLayout* layout = window->layout())
        layout->activate();
    const QMargins margins = frameAllowance(window);
    const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QSize room = area.size() - frame;
    if (window->width() > room.width() || window->height() > room.height()) {
        if (auto* own = dynamic_cast<FitsScreen*>(window))
            own->fitWithin(room);
        else if (window->minimumSize() != window->maximumSize())
            window->resize(window->size().boundedTo(room).expandedTo(window->minimumSize()));
        if (window->width() > room.width() || window->height() > room.height())
            scrollWithin(window, room);
    }
    return window->size() + frame;
}
