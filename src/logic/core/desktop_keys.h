#pragma once

#include "core/hotkeys.h"

#include <QString>
#include <QStringView>

#include <optional>

// On Wayland no program sees the keys pressed in another's window: the
// desktop itself must run Vistrel's commands for its keys. This is what a
// desktop is told: the key names each one speaks, and the text that tells a
// person how to bind the keys in [Keys] there.
namespace desktop_keys {

enum class Desktop { Sway, Hyprland, Gnome, Kde, Other };

// The desktop of a name the user types ("sway", "hyprland", "gnome",
// "kde", in any case); nullopt for any other.
[[nodiscard]] std::optional<Desktop> desktopNamed(QStringView name);
// The desktop an XDG_CURRENT_DESKTOP value names ("ubuntu:GNOME",
// "KDE", "sway", "Hyprland"...), the first known one in its list.
[[nodiscard]] Desktop desktopOf(const QString& xdgCurrentDesktop);

// The key's name as xkbcommon spells its keysym ("Print", "h", "F9",
// "Page_Up"); empty for a code no chord uses.
[[nodiscard]] QString keysymName(int vk);

// A chord as each desktop writes it.
[[nodiscard]] QString portalTrigger(const hotkeys::Chord& chord); // "CTRL+SHIFT+h" (the shortcuts spec)
[[nodiscard]] QString swayChord(const hotkeys::Chord& chord);     // "Ctrl+Shift+h"
[[nodiscard]] QString hyprlandChord(const hotkeys::Chord& chord); // "CTRL SHIFT, h"

// The command line that runs a command from a desktop binding
// ("--capture screen"); empty for a command that has none.
[[nodiscard]] QString commandArguments(Command command);

// A chord as people read it, in the words [Keys] uses ("Ctrl+Shift+X",
// "Print Screen").
[[nodiscard]] QString readable(const hotkeys::Chord& chord);
// The key of each command in `bindings` as people read it ("Ctrl+Shift+X"),
// or "no key" for a command without one: for texts that name the keys in
// force.
[[nodiscard]] QString keyOf(const hotkeys::Bindings& bindings, Command command);

// The message a second start shows while Vistrel runs: how to bring the
// window back, by the Ctrl+Shift+H key in force ("Already Running press
// (CTRL + Shift + H) to Unhide"), or where Vistrel watches no keys itself
// (Wayland) or that key is off, by the command line.
[[nodiscard]] QString alreadyRunning(const hotkeys::Bindings& bindings, bool watchesKeys);

// A program path as a shell reads it: as it is when it needs no quoting,
// else in single quotes.
[[nodiscard]] QString shellQuoted(const QString& program);

// What GNOME wants before it gives Vistrel a key it watches for it: its own
// screenshot tool holds Print Screen, Shift+Print Screen and Alt+Print
// Screen, one setting each. The bound ones of those, as people read them,
// and the commands that free them.
struct GnomeHeldKeys {
    QStringList keys;     // "Print Screen", "Alt+Print Screen"
    QStringList commands; // gsettings set org.gnome.shell.keybindings ... "[]"
};
[[nodiscard]] GnomeHeldKeys gnomeHeldKeys(const hotkeys::Bindings& bindings);

// The note that opens the text on GNOME when it watches Vistrel's keys: where
// they are listed, what frees the keys its screenshot tool holds, and that
// it asks once whether Vistrel may take screenshots.
[[nodiscard]] QString gnomeWatchesNote(const hotkeys::Bindings& bindings);

// The whole text for a desktop: what to bind and how, one line per command
// with a key in `bindings`, after `note` (prose) when one is given.
// `program` is how the desktop starts Vistrel ("vistrel", or a path; a path
// the desktops' files cannot hold safely gives "vistrel"). The three
// captures are bound; the other commands are offered commented out, because
// a desktop's binding takes the key away from every other program
// (Ctrl+Shift+C copies in terminals).
[[nodiscard]] QString text(Desktop desktop, const hotkeys::Bindings& bindings, const QString& program,
                           const QString& note = {});

} // namespace desktop_keys
