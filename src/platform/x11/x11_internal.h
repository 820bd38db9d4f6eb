#pragma once

// Factories of the X11 implementations; only createServices() calls them.
#include "platform/services.h"

#include <memory>

namespace platform {
std::unique_ptr<Keyboard> createX11Keyboard();
std::unique_ptr<ScreenSource> createX11Screen();
} // namespace platform
