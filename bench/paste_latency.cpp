// From the Print Screen key to the picture pasted by another client, measured
// from outside in one process: XTest presses the key, then the CLIPBOARD is
// asked for image/png until the whole PNG has arrived (INCR transfers
// included). Also the CPU time the program spent per capture, from
// /proc/PID/stat. Needs DISPLAY. Usage: paste_latency VISTREL [ROUNDS]
#include "x11_bench.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using xbench::ClipboardReader;
using xbench::Clock;
using xbench::DisplayCloser;
using xbench::median;
using xbench::ms;
using xbench::worst;

// User and system CPU time of a process, in milliseconds.
double cpuMs(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(f, line);
    // Fields after the command name (which may hold spaces) start at ") ".
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(nullptr));
    if (!d)
        return 1;
    ClipboardReader paster(d.get());

    xbench::Vistrel vistrel(argv[1]);
    if (vistrel.pid() < 0)
        return 1;
    const KeyCode print = XKeysymToKeycode(d.get(), XK_Print);
    std::vector<double> times, cpu;
    std::size_t bytes = 0;
    for (int r = 0; r < rounds; ++r) {
        paster.own();
        const double cpu0 = cpuMs(vistrel.pid());
        const auto t0 = Clock::now();
        XTestFakeKeyEvent(d.get(), print, True, CurrentTime);
        XTestFakeKeyEvent(d.get(), print, False, CurrentTime);
        XFlush(d.get());
        const std::string png = paster.paste(t0 + std::chrono::seconds(5));
        std::fprintf(stderr, "round %d: %zu bytes after %.1f ms\n", r, png.size(), ms(t0, Clock::now()));
        const auto t1 = Clock::now();
        if (!png.empty()) {
            times.push_back(ms(t0, t1));
            bytes = png.size();
        }
        // The capture's own work (the quarter second, the steps) is over
        // well within this.
        usleep(700000);
        paster.refuseRequests();
        cpu.push_back(cpuMs(vistrel.pid()) - cpu0);
    }
    vistrel.stop();
    std::printf("vistrel: Print Screen to the PNG pasted (%zu bytes), median %.1f ms, worst %.1f ms over %zu of %d; "
                "CPU per capture median %.0f ms\n",
                bytes, median(times), worst(times), times.size(), rounds, median(cpu));
    return 0;
}
