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

// The seams an X11 and a Wayland session fill alike: message boxes,
// notifications, the shell, CUPS printers, the logon start entry and the
// tray icon. The session's factory adds its own keyboard, screen, pointer,
// clipboard and windows.
[[nodiscard]] Services desktopServices();

} // namespace platform
