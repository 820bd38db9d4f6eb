#pragma once

// Factories of the Wayland implementations; only createWaylandServices()
// calls them.
#include "services.h"

#include <memory>

namespace platform {
// The two ways a compositor copies its screen for a client: the standard
// image copy capture (ext-image-copy-capture with output and toplevel
// sources) and the wlroots screen copy.
enum class CopyProtocol { Ext, Wlroots };
// Captures through the given protocol; null when the compositor does not
// offer it.
std::unique_ptr<ScreenSource> createCopyScreen(CopyProtocol protocol);
// The clipboard through the standard or the wlroots data control protocol;
// null when the compositor does not offer it.
std::unique_ptr<Clipboard> createDataControlClipboard(CopyProtocol protocol);
} // namespace platform
