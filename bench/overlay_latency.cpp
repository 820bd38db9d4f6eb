// From a key press to a full-screen overlay mapped and painted, measured from
// outside with the real programs: XTest sends the keys, Damage on the root
// window reports the paint. Vistrel (Shift+Print Screen, tray-resident) and
// `flameshot gui` (started per capture, its usual binding) in the same run.
// Needs DISPLAY. Usage: overlay_latency VISTREL [ROUNDS [WIDTHxHEIGHT [PAUSE]]],
// the size being the primary display's where it is not the whole screen (or
// "-"), PAUSE the seconds between rounds (longer than Vistrel's two-minute rest:
// each capture starts from memory given back).
#include "x11_bench.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using xbench::Clock;
using xbench::DisplayCloser;
using xbench::median;
using xbench::ms;
using xbench::spawn;
using xbench::worst;

class Probe {
public:
    Probe(Display* d, int overlayWidth, int overlayHeight) : d_(d)
    {
        int ev = 0, err = 0;
        XDamageQueryExtension(d_, &ev, &err);
        damageEvent_ = ev + XDamageNotify;
        root_ = DefaultRootWindow(d_);
        damage_ = XDamageCreate(d_, root_, XDamageReportRawRectangles);
        XSelectInput(d_, root_, SubstructureNotifyMask);
        XSync(d_, False);
        sw_ = overlayWidth > 0 ? overlayWidth : DisplayWidth(d_, DefaultScreen(d_));
        sh_ = overlayHeight > 0 ? overlayHeight : DisplayHeight(d_, DefaultScreen(d_));
    }

    void drain()
    {
        XSync(d_, False);
        while (XPending(d_)) {
            XEvent e;
            XNextEvent(d_, &e);
        }
    }

    // Waits until a window covering the display is mapped and then painted
    // over it; returns when the paint was seen.
    bool waitMappedAndPainted(Clock::time_point deadline)
    {
        bool mapped = false;
        while (Clock::now() < deadline) {
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                if (e.type == MapNotify) {
                    XWindowAttributes a{};
                    if (XGetWindowAttributes(d_, e.xmap.window, &a) && a.width >= sw_ && a.height >= sh_)
                        mapped = true;
                } else if (mapped && e.type == damageEvent_) {
                    const auto* de = reinterpret_cast<XDamageNotifyEvent*>(&e);
                    if (de->area.width >= sw_ / 2 && de->area.height >= sh_ / 2)
                        return true;
                }
            }
            usleep(200);
        }
        return false;
    }

    bool waitUnmapped(Clock::time_point deadline)
    {
        while (Clock::now() < deadline) {
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                if (e.type == UnmapNotify || e.type == DestroyNotify)
                    return true;
            }
            usleep(1000);
        }
        return false;
    }

private:
    Display* d_;
    Window root_{};
    Damage damage_{};
    int damageEvent_ = 0;
    int sw_ = 0, sh_ = 0;
};

void key(Display* d, KeySym sym, bool down)
{
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down, CurrentTime);
    XFlush(d);
}

void click(Display* d)
{
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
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
    int overlayWidth = 0, overlayHeight = 0;
    if (argc > 3)
        std::sscanf(argv[3], "%dx%d", &overlayWidth, &overlayHeight);
    const int pauseUs = argc > 4 ? std::atoi(argv[4]) * 1000000 : 300000;
    Probe probe(d.get(), overlayWidth, overlayHeight);

    xbench::Vistrel vistrel(argv[1]);
    if (vistrel.pid() < 0)
        return 1;
    std::vector<double> v;
    for (int r = 0; r < rounds; ++r) {
        probe.drain();
        const auto t0 = Clock::now();
        key(d.get(), XK_Shift_L, true);
        key(d.get(), XK_Print, true);
        key(d.get(), XK_Print, false);
        const bool ok = probe.waitMappedAndPainted(t0 + std::chrono::seconds(3));
        const auto t1 = Clock::now();
        key(d.get(), XK_Shift_L, false);
        if (ok)
            v.push_back(ms(t0, t1));
        usleep(100000);
        click(d.get()); // a click without a drag closes the overlay
        probe.waitUnmapped(Clock::now() + std::chrono::seconds(3));
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
    }
    vistrel.stop();
    std::printf("vistrel: Shift+Print Screen to overlay painted, median %.1f ms, worst %.1f ms over %zu of %d\n",
                median(v), worst(v), v.size(), rounds);

    std::vector<double> f;
    for (int r = 0; r < std::min(rounds, 5); ++r) {
        probe.drain();
        const auto t0 = Clock::now();
        const pid_t fs = spawn({"flameshot", "gui"});
        if (fs < 0)
            break;
        const bool ok = probe.waitMappedAndPainted(t0 + std::chrono::seconds(10));
        const auto t1 = Clock::now();
        if (ok)
            f.push_back(ms(t0, t1));
        usleep(300000);
        key(d.get(), XK_Escape, true);
        key(d.get(), XK_Escape, false);
        usleep(300000);
        // The comparison program and anything it started, by the group's id
        // (never by name: a user's own copy must not be touched).
        kill(-fs, SIGTERM);
        waitpid(fs, nullptr, 0);
    }
    if (f.empty())
        std::printf("flameshot gui: not measured (not installed, or no overlay seen)\n");
    else
        std::printf("flameshot gui: start to overlay painted, median %.1f ms over %zu\n", median(f), f.size());
    return 0;
}
