#pragma once

// Factories of the X11 implementations; only createServices() calls them.
#include "services.h"

#include <QGuiApplication>

#include <memory>

using Display = struct _XDisplay;

namespace platform {
// Qt's own Xlib connection, or null when Qt does not run on X11.
inline Display* qtDisplay()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

std::unique_ptr<Keyboard> createX11Keyboard();
std::unique_ptr<ScreenSource> createX11Screen();
std::unique_ptr<PointerPositions> createX11Pointer();
} // namespace platform
