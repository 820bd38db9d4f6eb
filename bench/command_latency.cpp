// From a command's start to its picture on the clipboard, measured from
// outside: this client holds the CLIPBOARD, starts the command, and notes
// when another client takes the selection (the picture is pasteable: a
// paste asked now is served), when the whole image/png has arrived, and
// when the command ended. Each round's command runs in a process group of
// its own, ended by its id after the round (a cold `vistrel --capture
// screen` stays as the running Vistrel; `xclip` stays to serve the paste).
// Needs DISPLAY.
// Usage: command_latency NAME ROUNDS [--returns] -- COMMAND [ARG ...]
// --returns: the command ends by itself (a warm command handed to the
// Vistrel already running); when it returned is reported too.
#include "x11_bench.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using xbench::ClipboardReader;
using xbench::Clock;
using xbench::DisplayCloser;
using xbench::median;
using xbench::ms;

void endGroup(pid_t group)
{
    kill(-group, SIGTERM);
    for (int i = 0; i < 200 && kill(-group, 0) == 0; ++i)
        usleep(10000);
    kill(-group, SIGKILL);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    const std::string name = argv[1];
    const int rounds = std::atoi(argv[2]);
    bool returns = false;
    int i = 3;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        returns = returns || std::strcmp(argv[i], "--returns") == 0;
    if (i + 1 >= argc)
        return 2;
    std::vector<std::string> command(argv + i + 1, argv + argc);

    std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(nullptr));
    if (!d)
        return 1;
    ClipboardReader clipboard(d.get());
    std::vector<double> owned, pasted, returned;
    std::size_t bytes = 0;
    for (int r = 0; r < rounds; ++r) {
        clipboard.own();
        const auto t0 = Clock::now();
        const pid_t pid = xbench::spawn(command);
        if (pid < 0)
            return 1;
        std::atomic<double> exited{-1};
        std::thread reaper([pid, t0, &exited] {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            exited = ms(t0, Clock::now());
        });
        const auto deadline = t0 + std::chrono::seconds(10);
        const bool owner = clipboard.waitForOwner(deadline);
        const double tOwned = ms(t0, Clock::now());
        const std::string png = owner ? clipboard.paste(deadline) : std::string();
        const double tPasted = ms(t0, Clock::now());
        if (!png.empty()) {
            owned.push_back(tOwned);
            pasted.push_back(tPasted);
            bytes = png.size();
        }
        // A command that stays (a cold Vistrel, an xclip serving the paste)
        // ends after the round; a warm command is waited for.
        if (!returns)
            endGroup(pid);
        reaper.join();
        if (returns && !png.empty())
            returned.push_back(exited);
        std::fprintf(stderr, "%s round %d: owner %.1f ms, PNG (%zu bytes) %.1f ms, exited %.1f ms\n", name.c_str(), r,
                     tOwned, png.size(), tPasted, exited.load());
        usleep(300000);
        clipboard.refuseRequests();
    }
    std::printf("%s: to pasteable (owner) median %.1f ms, to the PNG pasted (%zu bytes) median %.1f ms", name.c_str(),
                median(owned), bytes, median(pasted));
    if (returns)
        std::printf(", returned median %.1f ms", median(returned));
    std::printf(" over %zu of %d\n", pasted.size(), rounds);
    return 0;
}
