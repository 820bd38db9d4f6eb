#pragma once

#include "services.h"

#include <QString>

namespace platform {

// The implementations for a Wayland session (Qt's wayland platform must be
// up). The screen comes from the first way the compositor offers: the
// wlroots screen copy protocol, else KWin's ScreenShot2, else the desktop
// portal; the environment variable VISTREL_SCREEN_BACKEND ("screencopy",
// "kwin" or "portal") picks one. The
// clipboard goes through the wlroots data control protocol where there is
// one (no keyboard focus needed), else through Qt.
[[nodiscard]] Services createWaylandServices();

// True when a Wayland compositor answers on WAYLAND_DISPLAY; otherwise `why`
// says what is missing.
[[nodiscard]] bool waylandDisplayAvailable(QString* why);

} // namespace platform
