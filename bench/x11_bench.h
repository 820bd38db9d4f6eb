#pragma once
// Small pieces the outside-in X11 benchmarks share.
#include <X11/Xlib.h>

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

} // namespace xbench
