// Vistrel's executable. A start whose command line only hands a command to
// the Vistrel already running (the way desktops bind Print Screen to
// `vistrel --capture screen`) is served here, by a program that loads no
// graphical library and so answers within a few milliseconds; any other
// start loads the whole program (vistrel-gui.so) and runs it.
#include "instance_wire.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

struct Fast {
    std::string command;  // "capture screen", "show", ...
    std::string platform; // from --platform; empty to follow the session
};

// A command line of one command for the running Vistrel, and nothing the
// whole program must see first (help, a wrong option): then the command.
std::optional<Fast> fastPath(int argc, char** argv)
{
    Fast f;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const auto value = [&](std::string_view option) -> std::optional<std::string> {
            if (a == option && i + 1 < argc)
                return std::string(argv[++i]);
            if (a.size() > option.size() && a.substr(0, option.size()) == option && a[option.size()] == '=')
                return std::string(a.substr(option.size() + 1));
            return std::nullopt;
        };
        std::string word;
        const auto oneOf = [](const std::string& v, std::initializer_list<std::string_view> allowed) {
            return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
        };
        if (auto what = value("--capture")) {
            if (!oneOf(*what, {"screen", "window", "region"}))
                return std::nullopt;
            word = "capture " + *what;
        } else if (auto which = value("--dialog")) {
            if (!oneOf(*which, {"save", "convert", "print"}))
                return std::nullopt;
            word = "dialog " + *which;
        } else if (a == "--show" || a == "--hide" || a == "--quit" || a == "--toggle" || a == "--print") {
            word = std::string(a.substr(2));
        } else if (auto p = value("--platform")) {
            if (*p != "x11" && *p != "wayland")
                return std::nullopt;
            f.platform = *p;
            continue;
        } else {
            return std::nullopt;
        }
        if (!f.command.empty())
            return std::nullopt; // one command at a time: the whole program says so
        f.command = word;
    }
    if (f.command.empty())
        return std::nullopt;
    return f;
}

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The display the running Vistrel holds: the compositor's socket on
// Wayland, the X server otherwise (as the whole program chooses).
std::string display(const std::string& platform)
{
    bool wayland = false;
    const std::string qpa = env("QT_QPA_PLATFORM");
    if (!platform.empty())
        wayland = platform == "wayland";
    else if (qpa.rfind("wayland", 0) == 0)
        wayland = true;
    else if (qpa.rfind("xcb", 0) == 0)
        wayland = false;
    else
        wayland = !env("WAYLAND_DISPLAY").empty();
    if (!wayland)
        return env("DISPLAY");
    const std::string name = env("WAYLAND_DISPLAY");
    return platform::wire::waylandDisplay(name.empty() ? "wayland-0" : name, env("XDG_RUNTIME_DIR"));
}

// The whole program: beside this executable (a build tree), else where it
// is installed, relative to the executable.
int runWholeProgram(int argc, char** argv)
{
    std::string here;
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        here.assign(exe, static_cast<std::size_t>(n));
        here.resize(here.rfind('/') + 1);
    }
    const std::string candidates[] = {here + "vistrel-gui.so", here + VISTREL_MODULE_DIR "/vistrel-gui.so"};
    std::string why;
    for (const std::string& path : candidates) {
        if (::access(path.c_str(), R_OK) != 0)
            continue;
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            why = ::dlerror();
            break;
        }
        using Main = int (*)(int, char**);
        if (auto* run = reinterpret_cast<Main>(::dlsym(module, "vistrel_main")))
            return run(argc, argv);
        why = path + " has no vistrel_main";
        break;
    }
    std::fprintf(stderr, "vistrel: cannot load the program: %s\n",
                 why.empty() ? "vistrel-gui.so is not installed" : why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (const auto fast = fastPath(argc, argv)) {
        const std::string d = display(fast->platform);
        if (!d.empty()) {
            std::string why;
            const auto sent =
                platform::wire::send(platform::wire::socketName(d, ::getuid()), fast->command, 2000, &why);
            if (const int status = platform::wire::report(sent, fast->command, why); status >= 0)
                return status;
        }
    }
    // No Vistrel runs (or the command line is more than one command): the
    // whole program starts, becomes the Vistrel and carries it out.
    return runWholeProgram(argc, argv);
}
