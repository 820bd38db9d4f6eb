#pragma once

#include "services.h"

#include <QObject>

#include <memory>

class QSystemTrayIcon;

namespace platform {

// The notification area through Qt: a StatusNotifierItem over D-Bus where a
// host runs, otherwise the XEmbed system tray. The icon is made anew at each
// add, so a host that appeared meanwhile is used.
class QtNotificationArea final : public QObject, public NotificationArea {
    Q_OBJECT
public:
    QtNotificationArea();
    ~QtNotificationArea() override;
    bool available() override;
    bool add(const QString& tip) override;
    void remove() override;
    void setTip(const QString& tip) override;

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
};

} // namespace platform
