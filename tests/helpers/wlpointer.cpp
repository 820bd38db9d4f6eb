// A pointer for the headless Wayland test desktop, which has no input
// devices: a virtual pointer (wlroots protocol) that moves, presses and
// releases as told, in the desktop's logical units.
//   wlpointer WIDTH HEIGHT STEP...   where STEP is "move X Y", "press",
//   "release" or "wait MS"; WIDTH x HEIGHT is the whole desktop's extent.
// The device stays until the steps are done; clients see a pointer
// meanwhile.
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

zwlr_virtual_pointer_manager_v1* manager = nullptr;
wl_seat* seat = nullptr;

void global(void*, wl_registry* registry, uint32_t name, const char* iface, uint32_t)
{
    if (std::strcmp(iface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (std::strcmp(iface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}

void globalRemove(void*, wl_registry*, uint32_t)
{
}

uint32_t now()
{
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

constexpr uint32_t kLeftButton = 0x110; // BTN_LEFT
constexpr uint32_t kSub = 256;          // sub-unit steps, so that halves of a unit can be reached

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: wlpointer WIDTH HEIGHT [move X Y | press | release | wait MS]...\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wlpointer: no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener listener{global, globalRemove};
    wl_registry_add_listener(registry, &listener, nullptr);
    wl_display_roundtrip(display);
    if (!manager) {
        std::fprintf(stderr, "wlpointer: the compositor offers no virtual pointer\n");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    const auto width = static_cast<uint32_t>(std::strtod(argv[1], nullptr) * kSub);
    const auto height = static_cast<uint32_t>(std::strtod(argv[2], nullptr) * kSub);
    wl_display_roundtrip(display);
    // Clients learn of the new pointer and bind it before the first step.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 3; i < argc; ++i) {
        const std::string step = argv[i];
        if (step == "move" && i + 2 < argc) {
            const auto x = static_cast<uint32_t>(std::strtod(argv[i + 1], nullptr) * kSub);
            const auto y = static_cast<uint32_t>(std::strtod(argv[i + 2], nullptr) * kSub);
            i += 2;
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), x, y, width, height);
        } else if (step == "press" || step == "release") {
            zwlr_virtual_pointer_v1_button(pointer, now(), kLeftButton,
                                           step == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                           : WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (step == "wait" && i + 1 < argc) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[++i])));
            continue;
        } else {
            std::fprintf(stderr, "wlpointer: cannot read step '%s'\n", step.c_str());
            return 2;
        }
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
