#pragma once

#include "services.h"

#include <memory>

namespace platform {

// Who else holds keys, in the shortcut settings of the desktop that
// XDG_CURRENT_DESKTOP names: GNOME's (its Shell's keybindings and its media
// keys, read with gsettings, changes heard from dconf) or Plasma's
// (KGlobalAccel on the session bus). Null on any other desktop.
[[nodiscard]] std::unique_ptr<KeyHolders> createKeyHolders();

// GNOME's settings as `gsettings list-recursively` prints them
// ("org.gnome.shell.keybindings screenshot ['<Shift>Print']"): one use per
// key of each setting whose value is a list of keys.
[[nodiscard]] QList<DesktopKeyUse> gsettingsUses(const QString& listing);

} // namespace platform
