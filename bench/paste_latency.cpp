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

class Paster {
public:
    explicit Paster(Display* d) : d_(d)
    {
        window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(d, window_, PropertyChangeMask);
        clipboard_ = XInternAtom(d, "CLIPBOARD", False);
        png_ = XInternAtom(d, "image/png", False);
        incr_ = XInternAtom(d, "INCR", False);
        prop_ = XInternAtom(d, "VISTREL_BENCH", False);
    }

    // Takes the clipboard for this window, so that the next owner is new.
    void own()
    {
        XSetSelectionOwner(d_, clipboard_, window_, CurrentTime);
        XSync(d_, False);
    }

    // The whole PNG once another client owns the clipboard and serves it;
    // empty when the deadline passes.
    std::string paste(Clock::time_point deadline)
    {
        while (Clock::now() < deadline) {
            const Window owner = XGetSelectionOwner(d_, clipboard_);
            if (owner != None && owner != window_) {
                std::string data;
                if (fetch(deadline, &data))
                    return data;
            }
            usleep(200);
        }
        return {};
    }

    // Answers (with a refusal) requests for the clipboard this window holds.
    void refuseRequests()
    {
        while (XPending(d_)) {
            XEvent e;
            XNextEvent(d_, &e);
            if (e.type == SelectionRequest) {
                XSelectionEvent n{};
                n.type = SelectionNotify;
                n.requestor = e.xselectionrequest.requestor;
                n.selection = e.xselectionrequest.selection;
                n.target = e.xselectionrequest.target;
                n.property = None;
                n.time = e.xselectionrequest.time;
                XSendEvent(d_, n.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&n));
            }
        }
    }

private:
    bool fetch(Clock::time_point deadline, std::string* out)
    {
        XDeleteProperty(d_, window_, prop_);
        XConvertSelection(d_, clipboard_, png_, prop_, window_, CurrentTime);
        XFlush(d_);
        XEvent e;
        if (!waitFor(SelectionNotify, deadline, &e) || e.xselection.property == None)
            return false;
        Atom type = None;
        std::string first = takeProperty(&type);
        if (type != incr_) {
            *out = std::move(first);
            return !out->empty();
        }
        // INCR: each chunk arrives as a new value of the property; an empty
        // one ends the transfer.
        for (;;) {
            if (!waitFor(PropertyNotify, deadline, &e))
                return false;
            if (e.xproperty.atom != prop_ || e.xproperty.state != PropertyNewValue)
                continue;
            const std::string chunk = takeProperty(&type);
            if (chunk.empty())
                return !out->empty();
            *out += chunk;
        }
    }

    bool waitFor(int type, Clock::time_point deadline, XEvent* e)
    {
        while (Clock::now() < deadline) {
            while (XPending(d_)) {
                XNextEvent(d_, e);
                if (e->type == type)
                    return true;
            }
            // Asleep until the server writes, as a pasting program waits:
            // a polling loop would take a core from the program measured.
            pollfd fd{ConnectionNumber(d_), POLLIN, 0};
            ::poll(&fd, 1, 1);
        }
        return false;
    }

    std::string takeProperty(Atom* type)
    {
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        std::string out;
        if (XGetWindowProperty(d_, window_, prop_, 0, 1 << 26, True, AnyPropertyType, type, &format, &n, &after,
                               &data) == Success &&
            data) {
            out.assign(reinterpret_cast<char*>(data), n * static_cast<unsigned long>(format / 8));
            XFree(data);
        }
        return out;
    }

    Display* d_;
    Window window_{};
    Atom clipboard_{}, png_{}, incr_{}, prop_{};
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(nullptr));
    if (!d)
        return 1;
    Paster paster(d.get());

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
