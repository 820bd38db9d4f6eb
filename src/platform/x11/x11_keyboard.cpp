// The keyboard from X11: XInput2 raw key events on the root window arrive
// whatever client has the focus. From version 2.1 on they also arrive while
// another client grabs the keyboard or a key (a desktop's own Print binding,
// a window manager's Alt+Tab); at 2.0 they do not. They keep a local key
// table current, so a resting poll asks the server nothing. While the table
// says a key is down, each tick checks it against the server's key map
// (XQueryKeymap), so a release that was never delivered clears within one
// tick. Without XInput2 the table is read with XQueryKeymap each tick.
#include "core/hotkeys.h"
#include "keymap.h"
#include "x11_internal.h"

#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include "x11_util.h"

#include <algorithm>
#include <array>
#include <memory>

namespace platform {
namespace {

class X11Keyboard final : public Keyboard {
public:
    X11Keyboard() : display_(XOpenDisplay(nullptr))
    {
        if (!display_)
            return;
        Display* d = display_.get();
        int event = 0, error = 0;
        // Ask for 2.2; the server answers with what it has (2.0 at least).
        int major = 2, minor = 2;
        xi2_ = XQueryExtension(d, "XInputExtension", &xiOpcode_, &event, &error) &&
               XIQueryVersion(d, &major, &minor) == Success && major >= 2;
        buildKeymap();
        syncWithServer(); // keys already down at start
        if (xi2_) {
            unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(mask, XI_RawKeyPress);
            XISetMask(mask, XI_RawKeyRelease);
            XIEventMask em{XIAllMasterDevices, static_cast<int>(sizeof mask), mask};
            XISelectEvents(d, DefaultRootWindow(d), &em, 1);
            XFlush(d);
            notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(d), QSocketNotifier::Read);
            QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
                if (drain(true))
                    notifyActivity();
            });
        }
    }

    void refresh() override
    {
        if (!display_)
            return;
        ageMarks();
        if (xi2_) {
            drain(true);
            // Events alone are trusted only while nothing is down: a release
            // inside another client's grab may never arrive.
            if (std::find(keycodeDown_.begin(), keycodeDown_.end(), true) != keycodeDown_.end()) {
                syncWithServer();
                // The query's round trip reads the events that came in the
                // meantime into Xlib's queue, where the socket no longer
                // announces them: take them now, not at the next tick.
                drain(false);
            }
            return;
        }
        syncWithServer();
    }

    bool asyncKeyState(int vk) override
    {
        if (vk < 0 || vk > 255)
            return false;
        const auto i = static_cast<std::size_t>(vk);
        const bool r = downCount_[i] > 0 || pressedSince_[i];
        pressedSince_[i] = false;
        return r;
    }

    void rest() override
    {
        for (std::size_t i = 0; i < pressedSince_.size(); ++i)
            if (downCount_[i] == 0 && !polled(static_cast<int>(i)))
                pressedSince_[i] = false;
    }

    bool idle() const override
    {
        if (!xi2_)
            return false; // without events, only polling sees the keys
        // Any key held keeps the poll going (a held combination acts again);
        // a press not yet seen only matters for the keys a poll asks about.
        for (std::size_t i = 0; i < downCount_.size(); ++i)
            if (downCount_[i] > 0 || (pressedSince_[i] && polled(static_cast<int>(i))))
                return false;
        return true;
    }

    bool keyState(int vk) override { return vk >= 0 && vk <= 255 && atPrintScreen_[static_cast<std::size_t>(vk)]; }

private:
    // A press seen between two ticks is kept for the tick that follows it,
    // which asks about it; a mark on a key that is up again and that no tick
    // asked about is stale by the next one. Without this a Ctrl+Shift tapped
    // alone would mark both modifiers for good, so a later plain letter
    // would act as Ctrl+Shift+letter (the poll asks modifiers only beside a
    // letter), and the poll timer could never rest.
    void ageMarks()
    {
        for (std::size_t i = 0; i < pressedSince_.size(); ++i)
            if (pressedSince_[i] && downCount_[i] == 0 && ++markAge_[i] > 1)
                pressedSince_[i] = false;
    }

    // Brings the key table in line with the server's key map. A key found
    // down that the table missed counts as a fresh press; a key the table
    // holds down that the server has up is released. Presses seen since the
    // last query stay seen, so a short press is never lost.
    void syncWithServer()
    {
        char keys[32] = {};
        XQueryKeymap(display_.get(), keys);
        // Print Screen last, so the modifiers it records are the ones down
        // now, whatever their key codes.
        for (const bool printPass : {false, true})
            for (int kc = 0; kc < 256; ++kc) {
                const auto k = static_cast<std::size_t>(kc);
                const bool print = std::find(vks_[k].begin(), vks_[k].end(), hotkeys::VK_SNAPSHOT) != vks_[k].end();
                const bool down = keys[kc / 8] & (1 << (kc % 8));
                if (print == printPass && down != keycodeDown_[k])
                    setKey(kc, down);
            }
    }

    void buildKeymap()
    {
        Display* d = display_.get();
        int minKc = 8, maxKc = 255;
        XDisplayKeycodes(d, &minKc, &maxKc);
        for (auto& v : vks_)
            v.clear();
        for (int kc = minKc; kc <= maxKc && kc < 256; ++kc) {
            const KeySym sym = XkbKeycodeToKeysym(d, static_cast<KeyCode>(kc), 0, 0);
            const KeySym shifted = XkbKeycodeToKeysym(d, static_cast<KeyCode>(kc), 0, 1);
            vks_[static_cast<std::size_t>(kc)] = virtualKeysForKeysym(sym, shifted);
        }
    }

    void setKey(int keycode, bool down)
    {
        const auto k = static_cast<std::size_t>(keycode & 0xFF);
        if (keycodeDown_[k] == down)
            return; // auto-repeat: the key is down already
        keycodeDown_[k] = down;
        bool print = false;
        for (const int vk : vks_[k]) {
            const auto i = static_cast<std::size_t>(vk);
            if (down) {
                ++downCount_[i];
                pressedSince_[i] = true;
                markAge_[i] = 0;
                print = print || vk == hotkeys::VK_SNAPSHOT;
            } else if (downCount_[i] > 0) {
                --downCount_[i];
            }
        }
        // The modifiers as they were when Print Screen went down.
        if (print)
            for (std::size_t i = 0; i < atPrintScreen_.size(); ++i)
                atPrintScreen_[i] = downCount_[i] > 0;
    }

    // Handles the events that have arrived; `read` also takes what waits in
    // the socket (without blocking and without a request to the server).
    // True when a key event was handled.
    bool drain(bool read)
    {
        bool keys = false;
        Display* d = display_.get();
        while (XEventsQueued(d, read ? QueuedAfterReading : QueuedAlready) > 0) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == MappingNotify) {
                XRefreshKeyboardMapping(&ev.xmapping);
                buildKeymap();
                continue;
            }
            if (ev.type != GenericEvent || ev.xcookie.extension != xiOpcode_)
                continue;
            if (!XGetEventData(d, &ev.xcookie))
                continue;
            const auto* raw = static_cast<const XIRawEvent*>(ev.xcookie.data);
            if (ev.xcookie.evtype == XI_RawKeyPress)
                setKey(raw->detail, true);
            else if (ev.xcookie.evtype == XI_RawKeyRelease)
                setKey(raw->detail, false);
            keys = true;
            XFreeEventData(d, &ev.xcookie);
        }
        return keys;
    }

    DisplayPtr display_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool xi2_ = false;
    int xiOpcode_ = 0;
    std::array<std::vector<int>, 256> vks_{};
    std::array<bool, 256> keycodeDown_{};
    std::array<int, 256> downCount_{};
    std::array<bool, 256> pressedSince_{};
    std::array<int, 256> markAge_{};
    std::array<bool, 256> atPrintScreen_{};
};

} // namespace

std::unique_ptr<Keyboard> createX11Keyboard()
{
    return std::make_unique<X11Keyboard>();
}

} // namespace platform
