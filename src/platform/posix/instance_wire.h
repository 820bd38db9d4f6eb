#pragma once

// The single instance's socket, its name and its little protocol, without
// Qt: a start that only hands a command to the running Vistrel uses nothing
// else, so it loads no graphical library and answers fast.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>

namespace platform::wire {

// A prober is answered this byte at once; a command line may follow, and
// the holder replies whether it ran: one byte, and after a refusal the
// reason, one line of text up to the connection's end.
constexpr char kAnswer = 'V';
constexpr char kRan = '0', kRefused = '1';
// How long the holder waits for its user-interface thread to start a
// command; the sender waits half a second longer for the reply.
constexpr int kRunWaitMs = 1500;
// A capture's outcome is what its command line reports, and a capture may
// wait for the user (the desktop asks whether Vistrel may take
// screenshots, and gives up after some 25 s; Vistrel after 60 s): its reply
// comes when it is done, within this much more.
constexpr int kOutcomeWaitMs = 75000;
// While a capture's outcome waits for the user (a crop being dragged, the
// overwrite question), the holder sends this byte every kKeepAliveMs, and
// each renews the sender's wait: the answer comes when the user is done.
constexpr char kWaiting = '.';
constexpr int kKeepAliveMs = 20000;
// Whether the reply to `command` waits for its outcome: the captures, and
// a print (a print server that does not answer keeps it some seconds).
[[nodiscard]] inline bool awaitsOutcome(std::string_view command)
{
    return command.starts_with("capture ") || command == "print";
}

// The socket's name: one per user and X server, whatever spelling of the
// display's name reaches that server (":1", "unix:1", ":1.0" and
// "/tmp/.X11-unix/X1" are one server; "host:1" and "localhost:1" go through
// TCP and are others). A Wayland display (see waylandDisplay) is its
// socket's path, named by a digest where it is long.
[[nodiscard]] std::string socketName(std::string_view display, unsigned uid);

// A Wayland display (WAYLAND_DISPLAY: a name in the runtime folder, or a
// path) as one name for every spelling: "wayland:" and the socket's path.
// Without a runtime folder a name is looked for in /run/user/<uid>.
[[nodiscard]] std::string waylandDisplay(std::string_view name, std::string_view runtimeDir);

enum class Sent {
    Ran,
    Refused,
    Busy,       // the instance is there but did not take the command in time
    NoReply,    // it took the command but did not say whether it ran
    NotRunning, // nobody of this user holds the name
};

// Hands `command` to the instance of this user holding `socket`, waiting at
// most `timeoutMs` for it to take the command and a bounded time for its
// reply. A refusal's reason, when the holder gave one, goes to `why`.
[[nodiscard]] Sent send(const std::string& socket, std::string_view command, int timeoutMs = 2000,
                        std::string* why = nullptr);

// The exit status for a command handed on, with its reason on stderr; -1
// when nobody took it because no Vistrel runs.
[[nodiscard]] int report(Sent sent, std::string_view command, std::string_view why = {});

// The pieces both ends of the socket use.
using Clock = std::chrono::steady_clock;
// What is left of `totalMs` since `start`; 0 when spent.
[[nodiscard]] int msLeft(Clock::time_point start, int totalMs);
// Waits for the socket to be readable within the time left; true when it is.
[[nodiscard]] bool readable(int fd, Clock::time_point start, int totalMs);
// The folders the instance's socket lives in, each of which only the user
// can reach: first one that every shell of the user finds alike, whatever
// its environment (/run/user/<uid> where it is the user's own and closed to
// everybody else, else /tmp/vistrel-<uid>, made so and checked the same
// way, never a link), then XDG_RUNTIME_DIR where it is private and another
// (a process with a /tmp of its own, in a sandbox or another root folder,
// that shares the runtime folder looks there); ~/.cache/vistrel of the
// password database's home where there is none of these. The holder
// listens in each. A name in the abstract namespace would carry no
// permissions: another local user could take it first.
[[nodiscard]] std::vector<std::string> privateFolders(unsigned uid);
// The first of them; empty when there is none.
[[nodiscard]] std::string privateFolder(unsigned uid);
// The socket files of `name` in those folders (named by a digest where the
// name holds a '/' or the path would be too long), and the first of them;
// none without a folder.
[[nodiscard]] std::vector<std::string> socketPaths(const std::string& name);
[[nodiscard]] std::string socketPath(const std::string& name);
// The address of a socket file, and its length; 0 for a path too long.
socklen_t socketAddress(const std::string& path, sockaddr_un* addr);
// The process at the socket's other end is of our own user.
[[nodiscard]] bool peerIsUs(int fd);
enum class Connect { Done, Busy, Failed };
// Connects to one socket file within the time left (a full backlog is tried
// again until the bound); on Done `*fd` is the connected socket.
[[nodiscard]] Connect connectPath(const std::string& path, Clock::time_point start, int totalMs, int* fd);
// The same for the named socket, at the first of its files that answers.
[[nodiscard]] Connect connectTo(const std::string& name, Clock::time_point start, int totalMs, int* fd);

} // namespace platform::wire
