#pragma once

#include "core/hotkeys.h"
#include "services.h"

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

// A chord in Qt's portable key text, as KGlobalAccel keeps keys
// ("Shift+Print", "Ctrl+Shift+H", "Meta+F9").
[[nodiscard]] QString qtKeyText(const hotkeys::Chord& chord);
// A chord from GNOME's accelerator text ("<Shift>Print", "<Primary><Alt>t",
// "<Super>Page_Up"); nullopt for a key no chord of Vistrel's can be.
[[nodiscard]] std::optional<hotkeys::Chord> gnomeAccelerator(QStringView accelerator);

// A key of Vistrel's that a program of the desktop's own holds: who holds
// it, and the one command or setting that frees it.
struct HeldKey {
    hotkeys::Chord chord;
    QString holder;       // "GNOME's screenshot tool (show-screenshot-ui)", "Spectacle (Launch Spectacle)"
    QString freeing;      // "gsettings set org.gnome.shell.keybindings show-screenshot-ui \"[]\"", or where in the
                          // desktop's settings
    bool command = false; // `freeing` is a command (else a setting)
};
using HeldKeys = QList<HeldKey>;

// Which of the keys in `bindings` the desktop's own uses hold. `ownId` is
// Vistrel's own name there (its shortcuts through the portal are no
// other program's); a key held twice is named once, by its first holder.
[[nodiscard]] HeldKeys heldKeys(const hotkeys::Bindings& bindings, const QList<platform::DesktopKeyUse>& uses,
                                const QString& ownId);
// The uses a desktop has before its user changes any: GNOME's screenshot
// keys, Spectacle's on Plasma. For the text of a desktop not asked (the
// command line on another one).
[[nodiscard]] QList<platform::DesktopKeyUse> defaultUses(Desktop desktop);

// What the desktop does with each shortcut it took ("CaptureScreen: Print"),
// and "held by" whoever else holds its key ("CaptureScreen: Print, held by
// Spectacle (Launch Spectacle)"), joined by commas: the keys' status.
[[nodiscard]] QString keysStatus(const QList<platform::DesktopShortcuts::Taken>& taken,
                                 const hotkeys::Bindings& bindings, const HeldKeys& held);

// Prose and lines for the texts: which keys the desktop's own programs
// hold, and the one command or setting that frees each. Empty when none.
[[nodiscard]] QString heldKeysText(const HeldKeys& held);

// The note that opens the text on GNOME when it watches Vistrel's keys: where
// they are listed, that the keys in `held` must be freed first, and that it
// asks once whether Vistrel may take screenshots.
[[nodiscard]] QString gnomeWatchesNote(const HeldKeys& held);

// The whole text for a desktop: what to bind and how, one line per command
// with a key in `bindings`, after `note` (prose) when one is given.
// `program` is how the desktop starts Vistrel ("vistrel", or a path; a path
// the desktops' files cannot hold safely gives "vistrel"). The three
// captures are bound; the other commands are offered commented out, because
// a desktop's binding takes the key away from every other program
// (Ctrl+Shift+C copies in terminals).
// `held`: the keys the desktop's own programs hold, as found there; nullopt
// when it was not asked (then the desktop's defaults are named). `portalHolds`:
// the desktop already watches Vistrel's keys through its portal (binding
// them again by hand would make two of each).
[[nodiscard]] QString text(Desktop desktop, const hotkeys::Bindings& bindings, const QString& program,
                           const QString& note = {}, const std::optional<HeldKeys>& held = std::nullopt,
                           bool portalHolds = false);

} // namespace desktop_keys
