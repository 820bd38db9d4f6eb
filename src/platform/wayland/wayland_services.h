#pragma once

#include "services.h"

#include <QString>

namespace platform {

// The implementations for a Wayland session (Qt's wayland platform must be
// up). The screen comes from the first way the compositor offers: the
// standard image copy capture (ext-image-copy-capture), the wlroots screen
// copy, KWin's ScreenShot2, the desktop portal; the environment variable
// VISTREL_SCREEN_BACKEND ("ext", "screencopy", "kwin" or "portal") picks
// one. The clipboard goes through the standard data control protocol, else
// the wlroots one (no keyboard focus needed), else through Qt; "ext" and
// "screencopy" pick the data control of their kind too.
[[nodiscard]] Services createWaylandServices();

// True when a Wayland compositor answers on WAYLAND_DISPLAY; otherwise `why`
// says what is missing.
[[nodiscard]] bool waylandDisplayAvailable(QString* why);

} // namespace platform
