#include "instance_wire.h"

#include "unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace platform::wire {
namespace {

// The result is a view into the caller's text and lives no longer than that text.
std::string_view trimmed(std::string_view s)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

// "/tmp/.X11-unix/X1" names display 1: the digits after a last "/X".
bool x11SocketPath(std::string_view d, std::string* number)
{
    // In "/tmp/.X11-unix/X1" the last "/X" is at 14, so the digits start at 16; the ".X11" part
    // does not match because a dot follows its slash. The number is written on success only.
    const auto slash = d.rfind("/X");
    if (d.empty() || d.front() != '/' || slash == std::string_view::npos || slash + 2 >= d.size())
        return false;
    const std::string_view digits = d.substr(slash + 2);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    *number = std::string(digits);
    return true;
}

// A path with "." and ".." resolved and no doubled slashes.
std::string cleanPath(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    // The bound is inclusive and each round steps past the slash, so the last part is taken too
    // and the loop then ends. The work is purely on the text: "/run//user/./1/../2" becomes
    // "/run/user/2", ".." at the root is ignored, and links are not followed.
    while (at <= path.size()) {
        const auto end = std::min(path.find('/', at), path.size());
        const std::string_view part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const auto& p : parts)
        out.append("/").append(p);
    return out.empty() ? "/" : out;
}

// FNV-1a, 64 bits, as hexadecimal: a short stand-in for a long path.
std::string digest(std::string_view s)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : s) {
        // The cast keeps bytes above 127 from being sign-extended, which would change the hash
        // between platforms.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

} // namespace

int msLeft(Clock::time_point start, int totalMs)
{
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // Never negative, since poll takes a negative timeout as waiting without end.
    return static_cast<int>(std::max<long long>(0, totalMs - spent));
}

bool readable(int fd, Clock::time_point start, int totalMs)
{
    pollfd p{fd, POLLIN, 0};
    int ready = 0;
    // After a signal the time left is worked out again, so interruptions cannot stretch the wait.
    while ((ready = ::poll(&p, 1, msLeft(start, totalMs))) < 0 && errno == EINTR) {
    }
    // A hang-up or error also counts as ready; the caller's read then reports it.
    return ready == 1;
}

std::vector<std::string> privateFolders(unsigned uid)
{
    // Ours, a folder and no link, and nobody else may enter or list it.
    const auto private_ = [uid](const std::string& dir) {
        struct stat st {};
        return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
    };
    // Made where missing; one another user made first is passed over.
    const auto made = [&](const std::string& dir) {
        return (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) && private_(dir);
    };
    std::vector<std::string> folders;
    // First the folder every shell of the user finds, whatever its
    // environment: the runtime folder the login manager makes for the user,
    // else one of ours under /tmp.
    if (const std::string run = "/run/user/" + std::to_string(uid); private_(run))
        folders.push_back(run);
    else if (const std::string tmp = "/tmp/vistrel-" + std::to_string(uid); made(tmp))
        folders.push_back(tmp);
    // Then XDG_RUNTIME_DIR, where a process with a /tmp of its own (a
    // sandbox, another root folder) that shares the runtime folder looks.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/' && private_(runtime)) {
        const std::string dir = cleanPath(runtime);
        if (std::find(folders.begin(), folders.end(), dir) == folders.end())
            folders.push_back(dir);
    }
    if (!folders.empty())
        return folders;
    const passwd* pw = ::getpwuid(uid);
    if (pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        const std::string cache = cleanPath(std::string(pw->pw_dir) + "/.cache");
        if ((::mkdir(cache.c_str(), 0700) == 0 || errno == EEXIST) && made(cache + "/vistrel"))
            folders.push_back(cache + "/vistrel");
    }
    return folders;
}

std::string privateFolder(unsigned uid)
{
    const std::vector<std::string> folders = privateFolders(uid);
    return folders.empty() ? std::string() : folders.front();
}

std::vector<std::string> socketPaths(const std::string& name)
{
    std::vector<std::string> paths;
    for (const std::string& folder : privateFolders(::getuid())) {
        std::string path = folder + "/" + name;
        if (name.find('/') != std::string::npos || path.size() >= sizeof(sockaddr_un::sun_path))
            path = folder + "/vistrel-" + digest(name);
        paths.push_back(path);
    }
    return paths;
}

std::string socketPath(const std::string& name)
{
    const std::vector<std::string> paths = socketPaths(name);
    return paths.empty() ? std::string() : paths.front();
}

socklen_t socketAddress(const std::string& path, sockaddr_un* addr)
{
    std::memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(addr->sun_path))
        return 0;
    std::memcpy(addr->sun_path, path.data(), path.size());
    // The cleared structure already supplies the closing zero, which the extra 1 counts.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
}

bool peerIsUs(int fd)
{
    ucred cred{};
    socklen_t len = sizeof(cred);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

Connect connectPath(const std::string& path, Clock::time_point start, int totalMs, int* fd)
{
    UniqueFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (s.get() < 0)
        return Connect::Failed;
    sockaddr_un addr{};
    const socklen_t len = socketAddress(path, &addr);
    if (len == 0)
        return Connect::Failed;
    while (::connect(s.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return Connect::Failed;
        if (msLeft(start, totalMs) == 0)
            return Connect::Busy;
        ::usleep(20000);
    }
    *fd = s.release();
    return Connect::Done;
}

Connect connectTo(const std::string& name, Clock::time_point start, int totalMs, int* fd)
{
    // The holder listens in each folder: the first that takes the call.
    bool busy = false;
    for (const std::string& path : socketPaths(name)) {
        switch (connectPath(path, start, totalMs, fd)) {
        case Connect::Done:
            return Connect::Done;
        case Connect::Busy:
            busy = true;
            break;
        case Connect::Failed:
            break;
        }
    }
    return busy ? Connect::Busy : Connect::Failed;
}

std::string waylandDisplay(std::string_view name, std::string_view runtimeDir)
{
    const std::string_view n = trimmed(name);
    // A shell without XDG_RUNTIME_DIR: the login manager's runtime folder,
    // where the compositor's socket is.
    const std::string folder = runtimeDir.empty() ? "/run/user/" + std::to_string(::getuid()) : std::string(runtimeDir);
    const std::string path = !n.empty() && n.front() == '/' ? std::string(n) : folder + "/" + std::string(n);
    return "wayland:" + cleanPath(path);
}

std::string socketName(std::string_view display, unsigned uid)
{
    const std::string prefix = "vistrel-" + std::to_string(uid) + "-";
    // The prefix is 9 characters with its slash, and cutting at 8 keeps that slash in the path.
    if (display.substr(0, 9) == "wayland:/") {
        // An abstract socket's name has room for 107 bytes.
        std::string path(display.substr(8));
        if (path.size() > 64)
            path = digest(path);
        return prefix + "wayland:" + path;
    }
    const std::string_view d = trimmed(display);
    const auto colon = d.rfind(':');
    std::string host = colon == std::string_view::npos ? std::string() : std::string(d.substr(0, colon));
    std::string number(colon == std::string_view::npos ? d : d.substr(colon + 1));
    // The screen number does not change the server: ":0" and ":0.0" are one.
    if (const auto dot = number.find('.'); dot != std::string::npos)
        number.resize(dot);
    // The socket path is read from d, because number was already cut at the dot in ".X11" and
    // holds only "/tmp/". It is overwritten with "1", so the result matches that of ":1", "unix:1"
    // and ":1.0".
    if (colon == std::string_view::npos && x11SocketPath(d, &number))
        host.clear();
    // "unix:N" and ":N" both reach the server's local socket.
    if (host == "unix" || (!host.empty() && host.front() == '/' && colon != std::string_view::npos))
        host.clear();
    return prefix + host + ":" + number;
}

Sent send(const std::string& socket, std::string_view command, int timeoutMs, std::string* why)
{
    const auto start = Clock::now();
    int fd = -1;
    switch (connectTo(socket, start, timeoutMs, &fd)) {
    case Connect::Failed:
        return Sent::NotRunning; // nobody listens (yet)
    case Connect::Busy:
        return Sent::Busy; // its queue of callers stayed full
    case Connect::Done:
        break;
    }
    const UniqueFd s(fd);
    // Only an instance of our own user is told anything.
    if (!peerIsUs(s.get()))
        return Sent::NotRunning;
    char answer = 0;
    if (!readable(s.get(), start, timeoutMs) || ::read(s.get(), &answer, 1) != 1 || answer != kAnswer)
        return Sent::Busy;
    const std::string line = std::string(command) + '\n';
    if (::send(s.get(), line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
        return Sent::Busy;
    // The reply has a bound of its own, longer than the holder's wait for
    // its window thread: a command that was taken is never reported as not
    // taken because the connection was slow to come.
    char reply = 0;
    int replyWaitMs = kRunWaitMs + 500 + (awaitsOutcome(command) ? kOutcomeWaitMs : 0);
    for (;;) {
        if (!readable(s.get(), Clock::now(), replyWaitMs) || ::read(s.get(), &reply, 1) != 1)
            return Sent::NoReply;
        if (reply != kWaiting)
            break;
        replyWaitMs = kOutcomeWaitMs; // still awaited: the holder is alive and says so again
    }
    if (reply == kRan)
        return Sent::Ran;
    // The reason follows the refusal at once, and the holder then closes.
    std::string reason;
    const auto readStart = Clock::now();
    char chunk[256];
    while (reason.size() < 4096 && readable(s.get(), readStart, 500)) {
        const ssize_t n = ::read(s.get(), chunk, sizeof chunk);
        if (n <= 0)
            break;
        reason.append(chunk, static_cast<std::size_t>(n));
    }
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
        reason.pop_back();
    if (why)
        *why = reason;
    return Sent::Refused;
}

int report(Sent sent, std::string_view command, std::string_view why)
{
    // A string_view need not end in a zero byte, which %s requires, hence the copy.
    const std::string c(command);
    switch (sent) {
    case Sent::Ran:
        return 0;
    case Sent::Refused:
        if (why.empty())
            std::fprintf(stderr, "vistrel: the running Vistrel did not carry out '%s'\n", c.c_str());
        else
            std::fprintf(stderr, "vistrel: '%s' failed: %s\n", c.c_str(), std::string(why).c_str());
        return 1;
    case Sent::Busy:
        std::fprintf(stderr, "vistrel: the running Vistrel is busy: it did not take '%s' within 2 s\n", c.c_str());
        return 1;
    case Sent::NoReply:
        std::fprintf(stderr, "vistrel: the running Vistrel took '%s' but did not say whether it ran\n", c.c_str());
        return 1;
    case Sent::NotRunning:
        break;
    }
    return -1;
}

} // namespace platform::wire
