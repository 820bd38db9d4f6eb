#pragma once

#include "services.h"

#include <memory>

namespace platform {

// Message boxes through Qt's own dialog, titled as asked.
[[nodiscard]] std::unique_ptr<MessageBoxes> createQtMessageBoxes();

// Desktop notifications (org.freedesktop.Notifications), else a message box.
[[nodiscard]] std::unique_ptr<Notifications> createDesktopNotifications();

// The freedesktop opener (xdg-open) and CHM viewers, started with argument
// lists, never through a shell.
[[nodiscard]] std::unique_ptr<Shell> createXdgShell();

} // namespace platform
