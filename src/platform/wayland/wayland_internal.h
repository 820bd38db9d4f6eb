#pragma once

// Factories of the Wayland implementations; only createWaylandServices()
// calls them.
#include "services.h"

#include <memory>

namespace platform {
// Captures through the wlroots screen copy protocol; null when the
// compositor does not offer it.
std::unique_ptr<ScreenSource> createScreencopyScreen();
// The clipboard through the wlroots data control protocol; null when the
// compositor does not offer it.
std::unique_ptr<Clipboard> createDataControlClipboard();
} // namespace platform
