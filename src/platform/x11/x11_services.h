#pragma once

#include "services.h"

#include <QString>

namespace platform {

// The real implementations for an X11 display (Qt's xcb platform must be up).
[[nodiscard]] Services createServices();

// True when an X11 display can be opened; otherwise `why` says what is missing.
[[nodiscard]] bool x11DisplayAvailable(QString* why);

} // namespace platform
