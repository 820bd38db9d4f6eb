#include "notification_area.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace platform {

QtNotificationArea::QtNotificationArea() = default;

QtNotificationArea::~QtNotificationArea() = default;

bool QtNotificationArea::available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtNotificationArea::add(const QString& tip)
{
    if (!available())
        return false;
    icon_ = std::make_unique<QSystemTrayIcon>(QGuiApplication::windowIcon());
    icon_->setToolTip(tip);
    // Handled once the icon's own event has returned: the handler may run
    // a menu's event loop, and "Exit" or "Unhide" take the icon away.
    QObject::connect(
        icon_.get(), &QSystemTrayIcon::activated, this,
        [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                notifyClick(Click::Left, QCursor::pos());
            else if (reason == QSystemTrayIcon::Context)
                notifyClick(Click::Right, QCursor::pos());
        },
        Qt::QueuedConnection);
    icon_->show();
    return true;
}

void QtNotificationArea::remove()
{
    // Deleted later: the click that removes the icon may come from it.
    if (icon_) {
        icon_->hide();
        icon_.release()->deleteLater();
    }
}

void QtNotificationArea::setTip(const QString& tip)
{
    if (icon_)
        icon_->setToolTip(tip);
}

} // namespace platform
