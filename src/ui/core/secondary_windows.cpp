#include "core/secondary_windows.h"

#include "core/fit_screen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

std::optional<QPoint> secondaryPosition(SecondaryRules::Place place, const std::optional<QRect>& owner,
                                        const QRect& screen, QSize size, double pixelsPer250Twips)
{
    const int offset = static_cast<int>(pixelsPer250Twips + 0.5);
    if (place == SecondaryRules::Place::System)
        return std::nullopt;
    QPoint at;
    if (place == SecondaryRules::Place::Offset250 && owner) {
        at = owner->topLeft() + QPoint(offset, offset);
    } else if (place == SecondaryRules::Place::Below20 && owner) {
        at = owner->topLeft() + QPoint(0, static_cast<int>(pixelsPer250Twips * 20 / 250 + 0.5));
    } else {
        const QRect over = owner ? *owner : screen;
        at = QPoint(over.left() + over.width() / 2 - size.width() / 2,
                    over.top() + over.height() / 2 - size.height() / 2);
    }
    // Placed by its owner near the screen's edge, the window would lie
    // partly off the screen: it is kept inside, and one larger than the
    // screen starts at its top-left corner, where its title and its first
    // controls are.
    const auto inside = [](int from, int length, int start, int room) {
        return length <= room ? std::clamp(from, start, start + room - length) : start;
    };
    return QPoint(inside(at.x(), size.width(), screen.left(), screen.width()),
                  inside(at.y(), size.height(), screen.top(), screen.height()));
}

SecondaryWindows::SecondaryWindows(QWidget& main, QObject* parent) : QObject(parent), main_(main)
{
    main_.installEventFilter(this);
}

SecondaryWindows::~SecondaryWindows()
{
    for (auto& [which, entry] : entries_)
        delete entry.window;
}

void SecondaryWindows::add(Secondary which, Factory make, SecondaryRules rules, Load load)
{
    entries_[which] = Entry{std::move(make), rules, std::move(load), nullptr};
}

bool SecondaryWindows::open(Secondary which, std::optional<SecondaryRules::Place> place, QWidget* owner)
{
    const auto it = entries_.find(which);
    if (it == entries_.end())
        return false;
    Entry& e = it->second;
    if (!e.window) {
        e.window = e.make();
        if (!e.window)
            return false;
        e.window->setParent(nullptr, e.window->windowFlags() | Qt::Window);
        e.window->installEventFilter(this);
    }
    QWidget* w = e.window;
    // Owned by the main window while it is shown (kept above it by the
    // window manager); on its own otherwise. Owned, not a child: a child
    // would be disabled with the main window.
    QWidget* ownedBy = owner ? owner : (main_.isVisible() && !main_.isMinimized() ? &main_ : nullptr);
    const bool owned = ownedBy != nullptr;
    w->winId();
    if (QWindow* handle = w->windowHandle())
        handle->setTransientParent(owned ? ownedBy->windowHandle() : nullptr);
    const QScreen* screen = ownedBy && ownedBy->screen() ? ownedBy->screen() : QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    // No larger than the screen's free area and wholly on it, so its
    // buttons are in reach on a small or scaled screen: fitted before it
    // loads (the preview centres its picture in the room it has) and again
    // after (what it shows may decide its size: the keys' text).
    fitToScreen(w, screenRect);
    if (!w->isVisible() && e.load && !e.load())
        return false;
    const QSize framed = fitToScreen(w, screenRect);
    const std::optional<QRect> ownerRect = owned ? std::optional<QRect>(ownedBy->frameGeometry()) : std::nullopt;
    if (const auto at =
            secondaryPosition(place.value_or(e.rules.place), ownerRect, screenRect, framed, 250 * dpi / 1440))
        moveFrameTo(w, *at);
    if (e.rules.disablesMain)
        main_.setEnabled(false);
    w->show();
    // It takes the focus, whoever asked: a key pressed in another program,
    // the menus, the toolbar.
    w->raise();
    w->activateWindow();
    return true;
}

QWidget* SecondaryWindows::window(Secondary which) const
{
    const auto it = entries_.find(which);
    return it == entries_.end() ? nullptr : it->second.window;
}

bool SecondaryWindows::eventFilter(QObject* watched, QEvent* event)
{
    // The main window, disabled behind an open window, hands the focus to
    // that window when it is activated (clicked, or shown again).
    if (watched == &main_ && event->type() == QEvent::WindowActivate && !main_.isEnabled()) {
        for (auto& [which, entry] : entries_)
            if (entry.rules.disablesMain && entry.window && entry.window->isVisible()) {
                entry.window->raise();
                entry.window->activateWindow();
                break;
            }
        return QObject::eventFilter(watched, event);
    }
    // Closed means hidden by its own hand: not hidden with the main window
    // that owns it, nor stepping aside for a moment (a screen pick).
    if (event->type() == QEvent::Hide)
        for (auto& [which, entry] : entries_)
            if (entry.window == watched && entry.window->isHidden() && !entry.window->property(kSteppingAside).toBool())
                closed(entry);
    return QObject::eventFilter(watched, event);
}

void SecondaryWindows::closed(Entry& entry)
{
    if (entry.rules.closeOnlyWhileVisible && !main_.isVisible())
        return;
    emit windowClosed();
    // Another open window that disables the main window (a dialog opened
    // from the preview, the preview itself) keeps it disabled and in front.
    for (const auto& [which, other] : entries_)
        if (&other != &entry && other.rules.disablesMain && other.window && other.window->isVisible())
            return;
    main_.setEnabled(true);
    if (main_.isVisible() && !main_.isMinimized()) {
        main_.raise();
        main_.activateWindow();
    }
}
