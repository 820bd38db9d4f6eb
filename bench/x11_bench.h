#pragma once
// Small pieces the outside-in X11 benchmarks share.
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace xbench {

using Clock = std::chrono::steady_clock;

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

inline double ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The middle value; -1 when nothing was measured.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The largest value; -1 when nothing was measured.
inline double worst(const std::vector<double>& v)
{
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}

// Starts a program in a process group of its own (its id is the program's),
// so that it and whatever it starts can be ended together by that id.
inline pid_t spawn(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

// The program under test with a settings folder of its own, given two
// seconds to settle in the tray; ended by its id and its folder removed on
// the way out.
class Vistrel {
public:
    explicit Vistrel(const char* binary)
    {
        char home[] = "/tmp/vistrel-bench-XXXXXX";
        if (!mkdtemp(home))
            return;
        home_ = home;
        setenv("XDG_CONFIG_HOME", home, 1);
        pid_ = spawn({binary});
        if (pid_ > 0)
            sleep(2);
    }
    ~Vistrel() { stop(); }
    Vistrel(const Vistrel&) = delete;
    Vistrel& operator=(const Vistrel&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    void stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (!home_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(home_, ignored);
            home_.clear();
        }
    }

private:
    std::string home_;
    pid_t pid_ = -1;
};

// A client reading the CLIPBOARD as a pasting program does: it takes the
// selection so that the next owner is new, waits for that owner, and asks
// it for image/png until the whole PNG has arrived (INCR transfers
// included).
class ClipboardReader {
public:
    explicit ClipboardReader(Display* d) : d_(d)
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

    // Waits until another client owns the clipboard; false at the deadline.
    bool waitForOwner(Clock::time_point deadline)
    {
        while (Clock::now() < deadline) {
            refuseRequests();
            if (otherOwner())
                return true;
            usleep(200);
        }
        return false;
    }

    // The whole PNG once another client owns the clipboard and serves it
    // (asked again while the owner has none yet); empty when the deadline
    // passes.
    std::string paste(Clock::time_point deadline)
    {
        while (Clock::now() < deadline) {
            if (otherOwner()) {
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
    bool otherOwner()
    {
        const Window owner = XGetSelectionOwner(d_, clipboard_);
        return owner != None && owner != window_;
    }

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

} // namespace xbench
