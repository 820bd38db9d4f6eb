#pragma once

#include "services.h"

#include <memory>

namespace platform {

// Keys watched by the desktop through the portal's GlobalShortcuts (Plasma,
// GNOME 48 and later, Hyprland): one session, one shortcut per command.
// Every D-Bus call is asynchronous with a bounded wait; a portal that
// restarts gets the session again, one that is missing or offers no such
// backend is reported as Unavailable.
[[nodiscard]] std::unique_ptr<DesktopShortcuts> createPortalShortcuts();

} // namespace platform
