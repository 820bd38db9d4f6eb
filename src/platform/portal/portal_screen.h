#pragma once

#include "services.h"

#include <memory>

namespace platform {

// Captures through the desktop portal's Screenshot interface, without its
// dialog: for GNOME and every desktop whose compositor lets no client copy
// the screen itself. Null when no portal offers Screenshot on the session
// bus.
[[nodiscard]] std::unique_ptr<ScreenSource> createPortalScreen();

} // namespace platform
