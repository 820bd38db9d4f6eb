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

using xbench::Clock;
using xbench::DisplayCloser;
using xbench::median;
using xbench::ms;

class Clipboard {
public:
    explicit Clipboard(Display* d) : d_(d)
    {
        window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(d, window_, PropertyChangeMask);
        clipboard_ = XInternAtom(d, "CLIPBOARD", False);
        png_ = XInternAtom(d, "image/png", False);
        incr_ = XInternAtom(d, "INCR", False);
        prop_ = XInternAtom(d, "VISTREL_BENCH", False);
    }

    void own()
    {
        XSetSelectionOwner(d_, clipboard_, window_, CurrentTime);
        XSync(d_, False);
    }

    // Waits until another client owns the clipboard; false at the deadline.
    bool waitForOwner(Clock::time_point deadline)
    {
        while (Clock::now() < deadline) {
            refuseRequests();
            const Window owner = XGetSelectionOwner(d_, clipboard_);
            if (owner != None && owner != window_)
                return true;
            usleep(200);
        }
        return false;
    }

    // The whole PNG from the owner; empty when none came by the deadline
    // (asked again while the owner has none yet).
    std::string paste(Clock::time_point deadline)
    {
        while (Clock::now() < deadline) {
            std::string data;
            if (fetch(deadline, &data))
                return data;
            usleep(500);
        }
        return {};
    }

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
    Clipboard clipboard(d.get());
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
