#pragma once

#include "services.h"

#include <QString>

#include <memory>

namespace platform {

// Captures through Plasma's compositor (KWin's ScreenShot2 D-Bus interface,
// raw pixels through a pipe): silent for a program that an installed
// desktop entry names by its full path and lists the interface for under
// X-KDE-DBUS-Restricted-Interfaces. Null when KWin does
// not offer the interface on the session bus; then `withoutScreenshots`,
// if given, says whether KWin runs there all the same: its screenshot
// effect runs only while KWin composites with OpenGL (not in software, as
// on a machine without a GPU device), and may be turned off.
[[nodiscard]] std::unique_ptr<ScreenSource> createKWinScreen(bool* withoutScreenshots = nullptr);

// Why KWin gave no screenshot, for the user, from its D-Bus error: KWin
// refuses a `program` that no desktop entry names and cancels while it
// composites in software.
[[nodiscard]] QString kwinRefusal(const QString& errorName, const QString& message, const QString& program);

} // namespace platform
