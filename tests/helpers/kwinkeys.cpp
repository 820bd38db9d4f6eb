// Keys for a headless KWin, which has no keyboard: KWin's fake input
// protocol presses and releases evdev key codes as a user's keyboard would.
//   kwinkeys CHORD...   where CHORD is codes joined by "+", pressed in
//                       order and released in reverse (29+42+35 is
//                       Ctrl+Shift+H; 99 alone is Print)
// KWin serves the protocol only to programs whose desktop file names it in
// X-KDE-Wayland-Interfaces; the test harness installs one for this program.
#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

org_kde_kwin_fake_input* fake = nullptr;

void global(void*, wl_registry* registry, uint32_t name, const char* iface, uint32_t version)
{
    if (std::strcmp(iface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}

void globalRemove(void*, wl_registry*, uint32_t)
{
}

// "29+42+35" as key codes; empty when it is not such a chord.
std::vector<uint32_t> codes(const std::string& chord)
{
    std::vector<uint32_t> out;
    std::size_t from = 0;
    while (from <= chord.size()) {
        const std::size_t plus = std::min(chord.find('+', from), chord.size());
        const std::string part = chord.substr(from, plus - from);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos)
            return {};
        const unsigned long code = std::stoul(part);
        if (code == 0 || code > 0x2ff) // evdev's KEY_MAX
            return {};
        out.push_back(static_cast<uint32_t>(code));
        from = plus + 1;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kwinkeys CODE[+CODE...]...\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "kwinkeys: no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener listener{global, globalRemove};
    wl_registry_add_listener(registry, &listener, nullptr);
    wl_display_roundtrip(display);
    if (!fake) {
        std::fprintf(stderr, "kwinkeys: the compositor offers no fake input (version 4)\n");
        wl_display_disconnect(display);
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake, "kwinkeys", "keys for the tests");
    int status = 0;
    for (int i = 1; i < argc && status == 0; ++i) {
        const std::vector<uint32_t> chord = codes(argv[i]);
        if (chord.empty()) {
            std::fprintf(stderr, "kwinkeys: \"%s\" is not a chord of key codes\n", argv[i]);
            status = 2;
            break;
        }
        // A pause between the steps, as fingers make: a press and its
        // release in one frame may be read as no press at all.
        for (uint32_t code : chord) {
            org_kde_kwin_fake_input_keyboard_key(fake, code, WL_KEYBOARD_KEY_STATE_PRESSED);
            wl_display_roundtrip(display);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        for (auto it = chord.rbegin(); it != chord.rend(); ++it) {
            org_kde_kwin_fake_input_keyboard_key(fake, *it, WL_KEYBOARD_KEY_STATE_RELEASED);
            wl_display_roundtrip(display);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    }
    // An error the compositor raised (e.g. the protocol refused) shows here.
    if (wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "kwinkeys: the compositor ended the connection\n");
        status = 1;
    }
    org_kde_kwin_fake_input_destroy(fake);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return status;
}
