#pragma once

#include <QString>

namespace platform {

// One Vistrel per user and X display. Holds an abstract-namespace Unix
// socket: the kernel drops it when the process ends, crashed or not, so no
// stale lock can block the next start.
class SingleInstance final {
public:
    // `display` is the X display name (":0", "host:1.0").
    explicit SingleInstance(const QString& display);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process is now the instance; false when another process
    // of the same user already holds the display.
    [[nodiscard]] bool acquire();

    [[nodiscard]] static QString socketName(const QString& display, unsigned uid);

private:
    QString name_;
    int fd_ = -1;
};

} // namespace platform
