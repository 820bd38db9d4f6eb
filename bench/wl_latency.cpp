// Latencies on a wlroots desktop, measured from outside with the real
// programs, as the session's user inside its sway session:
//   wl_latency paste ROUNDS COMMAND...
//     from starting COMMAND to a new clipboard picture (image/png) read
//     whole by this client through the data control protocol, as a paste
//     by another program would;
//   wl_latency overlay ROUNDS COMMAND...
//     from starting COMMAND to a window mapped (at its first painted frame)
//     and made full-screen by sway; then a click through the
//     program named by $WLPOINTER (the test desktop's virtual pointer) ends
//     the crop.
// Prints the median and the worst of the rounds.
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

pid_t start(char** argv)
{
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    return pid;
}

void finish(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
}

// ---- the clipboard through data control ----

zwlr_data_control_manager_v1* manager = nullptr;
wl_seat* seat = nullptr;
zwlr_data_control_offer_v1* newest = nullptr; // the latest selection offer with image/png
bool newestHasPng = false;
int offers = 0; // selections seen

void global(void*, wl_registry* registry, uint32_t name, const char* iface, uint32_t)
{
    if (std::strcmp(iface, zwlr_data_control_manager_v1_interface.name) == 0)
        manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    else if (std::strcmp(iface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}

const zwlr_data_control_offer_v1_listener offerListener{
    [](void* data, zwlr_data_control_offer_v1*, const char* mime) {
        if (std::strcmp(mime, "image/png") == 0)
            *static_cast<bool*>(data) = true;
    },
};

bool pending = false; // image/png in the offer being announced

const zwlr_data_control_device_v1_listener deviceListener{
    [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        pending = false;
        zwlr_data_control_offer_v1_add_listener(offer, &offerListener, &pending);
    },
    [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        if (newest)
            zwlr_data_control_offer_v1_destroy(newest);
        newest = offer;
        newestHasPng = offer && pending;
        ++offers;
    },
    [](void*, zwlr_data_control_device_v1*) {},
    [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        if (offer)
            zwlr_data_control_offer_v1_destroy(offer);
    },
};

std::size_t readPng(wl_display* display)
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    zwlr_data_control_offer_v1_receive(newest, "image/png", fds[1]);
    wl_display_flush(display);
    close(fds[1]);
    std::size_t total = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    close(fds[0]);
    return total;
}

int paste(int rounds, char** command)
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wl_latency: no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener listener{global, [](void*, wl_registry*, uint32_t) {}};
    wl_registry_add_listener(registry, &listener, nullptr);
    wl_display_roundtrip(display);
    if (!manager || !seat) {
        std::fprintf(stderr, "wl_latency: no data control\n");
        return 1;
    }
    zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(manager, seat);
    zwlr_data_control_device_v1_add_listener(device, &deviceListener, nullptr);
    wl_display_roundtrip(display);
    std::vector<double> times, offered;
    std::size_t bytes = 0;
    for (int r = 0; r < rounds; ++r) {
        const int before = offers;
        const auto t0 = Clock::now();
        const pid_t pid = start(command);
        // Sleeps on the connection until the new selection is announced.
        while ((offers == before || !newestHasPng) && wl_display_dispatch(display) >= 0) {
        }
        const auto tOffer = Clock::now();
        bytes = readPng(display);
        const auto t1 = Clock::now();
        finish(pid);
        times.push_back(ms(t0, t1));
        offered.push_back(ms(t0, tOffer));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::sort(times.begin(), times.end());
    std::sort(offered.begin(), offered.end());
    std::printf("to the PNG pasted (%zu bytes), median %.1f ms (offered at %.1f ms), worst %.1f ms over %d\n", bytes,
                times[times.size() / 2], offered[offered.size() / 2], times.back(), rounds);
    wl_display_disconnect(display);
    return 0;
}

// ---- the overlay through sway's events ----

int swaySocket()
{
    const char* path = std::getenv("SWAYSOCK");
    sockaddr_un addr{};
    if (!path || std::strlen(path) >= sizeof addr.sun_path)
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return -1;
    return fd;
}

bool readAll(int fd, char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t got = read(fd, p, n);
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// One message from sway: its payload.
std::string message(int fd)
{
    char head[14];
    if (!readAll(fd, head, sizeof head))
        return {};
    uint32_t length = 0;
    std::memcpy(&length, head + 6, 4);
    std::string payload(length, '\0');
    return readAll(fd, payload.data(), length) ? payload : std::string();
}

void send(int fd, uint32_t type, const std::string& payload)
{
    std::string m = "i3-ipc";
    const uint32_t header[2] = {static_cast<uint32_t>(payload.size()), type};
    m.append(reinterpret_cast<const char*>(header), sizeof header);
    m += payload;
    if (write(fd, m.data(), m.size()) != static_cast<ssize_t>(m.size()))
        std::perror("write");
}

int overlay(int rounds, char** command)
{
    const int fd = swaySocket();
    if (fd < 0) {
        std::fprintf(stderr, "wl_latency: no sway\n");
        return 1;
    }
    send(fd, 2, R"(["window"])"); // SUBSCRIBE
    message(fd);
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        // Events of the round before (the overlay closing, the main window
        // coming back) are not this round's.
        for (pollfd p{fd, POLLIN, 0}; poll(&p, 1, 0) > 0;)
            if (message(fd).empty())
                return 1;
        const auto t0 = Clock::now();
        const pid_t pid = start(command);
        for (;;) {
            const std::string event = message(fd);
            if (event.empty())
                return 1;
            // The overlay is up: sway maps a window at its first frame, then
            // makes it full-screen (one more frame follows, not waited for).
            const bool full = event.find(R"("change": "fullscreen_mode")") != std::string::npos &&
                              event.find(R"("fullscreen_mode": 1)") != std::string::npos;
            if (full)
                break;
        }
        const auto t1 = Clock::now();
        times.push_back(ms(t0, t1));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const char* pointer = std::getenv("WLPOINTER");
        std::string program = pointer ? pointer : "wlpointer";
        char w[] = "1920", h[] = "1080", move[] = "move", x[] = "10", y[] = "10", press[] = "press",
             release[] = "release";
        char* click[] = {program.data(), w, h, move, x, y, press, release, nullptr};
        finish(start(click));
        finish(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::sort(times.begin(), times.end());
    std::printf("to the overlay mapped full-screen, median %.1f ms, worst %.1f ms over %d\n", times[times.size() / 2],
                times.back(), rounds);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: wl_latency paste|overlay ROUNDS COMMAND...\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int rounds = std::max(1, std::atoi(argv[2]));
    return mode == "paste" ? paste(rounds, argv + 3) : overlay(rounds, argv + 3);
}
