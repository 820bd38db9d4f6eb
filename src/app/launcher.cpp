// Vistrel's executable. A start whose command line only hands a command to
// the Vistrel already running (the way desktops bind Print Screen to
// `vistrel --capture screen`) is served here, by a program that loads no
// graphical library and so answers within a few milliseconds; any other
// start loads the whole program (vistrel-gui.so) and runs it.
#include "command_words.h"
#include "instance_wire.h"
#include "platform_choice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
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
        std::string_view a = argv[i];
        if (!a.starts_with("--"))
            return std::nullopt;
        a.remove_prefix(2);
        // --option value, or --option=value.
        std::string_view option = a.substr(0, a.find('='));
        std::optional<std::string_view> value;
        if (option.size() < a.size())
            value = a.substr(option.size() + 1);
        const bool wantsValue = option == "platform" || cmdwords::takesValue(option);
        if (wantsValue && !value) {
            if (i + 1 >= argc)
                return std::nullopt;
            value = std::string_view(argv[++i]);
        }
        if (!wantsValue && value)
            return std::nullopt;
        if (option == "platform") {
            if (*value != "x11" && *value != "wayland")
                return std::nullopt;
            f.platform = *value;
            continue;
        }
        const cmdwords::Row* row = cmdwords::find(option, value.value_or(std::string_view()));
        if (!row)
            return std::nullopt; // help, a wrong option: the whole program says so
        if (!f.command.empty())
            return std::nullopt; // one command at a time: the whole program says so
        f.command = row->word;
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
    const bool plugin = platformchoice::waylandPluginIn(VISTREL_QT_PLUGIN_DIR, env("QT_PLUGIN_PATH"));
    if (!platformchoice::wantsWayland(platform, env("QT_QPA_PLATFORM"), env("WAYLAND_DISPLAY"), plugin))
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
                platform::wire::send(platform::wire::socketName(d, ::getuid()),
                                     cmdwords::withToken(fast->command, env("XDG_ACTIVATION_TOKEN")), 2000, &why);
            if (const int status = platform::wire::report(sent, fast->command, why); status >= 0)
                return status;
        }
    }
    // No Vistrel runs (or the command line is more than one command): the
    // whole program starts, becomes the Vistrel and carries it out.
    return runWholeProgram(argc, argv);
}
