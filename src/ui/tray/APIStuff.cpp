#include "tray/APIStuff.h"

#include "ui_wait.h"

#include <QGuiApplication>
#include <QMenu>
#include <QTimer>
#include <QWindow>

QString APIStuff::tipField(const QString& text)
{
    QString field = text + QChar(u'\0');
    field = field.left(64);
    return field.leftJustified(64, QLatin1Char(' '));
}

QString APIStuff::shownTip(const QString& field)
{
    const auto nul = field.indexOf(QChar(u'\0'));
    return nul < 0 ? field : field.left(nul);
}

APIStuff::APIStuff(platform::NotificationArea* area, std::function<void()> unhide)
    : area_(area), unhide_(std::move(unhide))
{
    if (area_)
        area_->setClickHandler([this](platform::NotificationArea::Click c, QPoint at) { TrayProc(c, at); });
}

APIStuff::~APIStuff()
{
    DelTrayIcon();
    if (area_)
        area_->setClickHandler({});
}

void APIStuff::AddTrayIcon(QWidget* window, QMenu* menu)
{
    // Once only: a second icon for the same window would be a stray one.
    if (trayForm_)
        return;
    trayForm_ = window;
    trayMenu_ = menu;
    if (area_ && !area_->add(shownTip(data_.szTip)))
        trayForm_ = nullptr; // no host took the icon: hidden without one
}

void APIStuff::DelTrayIcon()
{
    if (area_ && trayForm_)
        area_->remove();
    trayForm_ = nullptr;
}

void APIStuff::SetTrayTip(const QString& text)
{
    data_.szTip = tipField(text);
    if (area_ && trayForm_)
        area_->setTip(shownTip(data_.szTip));
}

void APIStuff::TrayProc(platform::NotificationArea::Click click, QPoint at)
{
    if (!trayForm_)
        return;
    // Not in the middle of a capture's or a print's wait: the click is
    // handled once the wait is over.
    if (UiWait::active()) {
        QTimer::singleShot(50, trayForm_, [this, click, at] { TrayProc(click, at); });
        return;
    }
    if (click == platform::NotificationArea::Click::Right) {
        // Just after the window went to the tray, Qt still counts it as the
        // focused window until the server's focus change has settled (it
        // waits a moment for a FocusIn that does not come); a menu opened in
        // that moment is closed by the change as soon as it shows. Wait for
        // it, a second at most.
        const QWindow* focus = QGuiApplication::focusWindow();
        if (focus && !focus->isVisible() && focusSettleTries_ < 20) {
            ++focusSettleTries_;
            QTimer::singleShot(50, trayForm_, [this, click, at] { TrayProc(click, at); });
            return;
        }
        focusSettleTries_ = 0;
        // The menu of the main window at the pointer; it returns when it has
        // closed and the chosen item has run ("Exit" removes the icon).
        if (trayMenu_) {
            trayForm_->activateWindow();
            trayMenu_->exec(at);
        }
        return;
    }
    if (unhide_)
        unhide_();
}
