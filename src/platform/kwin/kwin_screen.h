#pragma once

#include "services.h"

#include <memory>

namespace platform {

// Captures through Plasma's compositor (KWin's ScreenShot2 D-Bus interface,
// raw pixels through a pipe): silent for a program whose desktop entry lists
// the interface under X-KDE-DBUS-Restricted-Interfaces. Null when KWin does
// not offer the interface on the session bus.
[[nodiscard]] std::unique_ptr<ScreenSource> createKWinScreen();

// Whether KWin runs on the session bus yet offers no ScreenShot2: its
// screenshot effect runs only while KWin composites with OpenGL (not in
// software, as on a machine without a GPU device), and may be turned off.
[[nodiscard]] bool kwinWithoutScreenshots();

} // namespace platform
