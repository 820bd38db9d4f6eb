#pragma once

#include <string>
#include <string_view>
#include <unistd.h>

// The desktop protocol a start runs on, decided without Qt: the small
// launcher and the whole program decide alike.
namespace platformchoice {

// The desktop's protocol for a start: Wayland where the session names a
// compositor and Qt's Wayland platform is there to speak it, X11 otherwise
// (through XWayland in a Wayland session). --platform (`asked`), or Qt's own
// QT_QPA_PLATFORM (`qpa`), decide instead; `asked` wayland stays wayland,
// and the start then says what is missing.
[[nodiscard]] constexpr bool wantsWayland(std::string_view asked, std::string_view qpa, std::string_view waylandDisplay,
                                          bool waylandPlugin)
{
    if (!asked.empty())
        return asked == "wayland";
    if (qpa.starts_with("wayland"))
        return waylandPlugin;
    if (qpa.starts_with("xcb"))
        return false;
    return !waylandDisplay.empty() && waylandPlugin;
}

// Qt's Wayland platform plugin (a package of its own) in Qt's plugin
// folder or one of QT_PLUGIN_PATH's: "wayland-generic" up to Qt 6.9,
// "wayland" from Qt 6.10 on.
[[nodiscard]] inline bool waylandPluginIn(std::string_view qtPluginDir, std::string_view pluginPath)
{
    const auto has = [](std::string_view dir) {
        if (dir.empty())
            return false;
        for (const char* name : {"/platforms/libqwayland-generic.so", "/platforms/libqwayland.so"}) {
            const std::string file = std::string(dir) + name;
            if (::access(file.c_str(), R_OK) == 0)
                return true;
        }
        return false;
    };
    if (has(qtPluginDir))
        return true;
    while (!pluginPath.empty()) {
        const auto colon = pluginPath.find(':');
        if (has(pluginPath.substr(0, colon)))
            return true;
        if (colon == std::string_view::npos)
            break;
        pluginPath.remove_prefix(colon + 1);
    }
    return false;
}

} // namespace platformchoice
