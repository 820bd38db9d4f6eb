#pragma once

#include "core/commands.h"
#include "key_codes.h"

#include <QString>
#include <QStringList>

#include <bitset>
#include <optional>
#include <vector>

class SettingsStore;

// The keyboard as the poller sees it, in virtual-key codes, the chords the
// user binds to commands, and the pure part of the poll: which command one
// tick acts on.
namespace hotkeys {

inline constexpr int kScanFirst = 65;
inline constexpr int kScanLast = 128;

// Modifiers as bits. Between two chords with as many modifiers down, the
// one with the higher mask wins: Shift counts first, then Ctrl, Alt, Super.
enum Modifier : unsigned { Super = 1, Alt = 2, Ctrl = 4, Shift = 8 };

// A key with its modifiers.
struct Chord {
    int vk = 0;
    unsigned modifiers = 0;
    friend bool operator==(const Chord&, const Chord&) = default;
};

// A chord in Qt's portable key-sequence text ("Ctrl+Shift+H", "Alt+Print",
// "Meta+F9"; "Super" is read as "Meta"): any of Ctrl, Shift, Alt and Super
// with one letter, digit, function key, Print, Pause, Space, Return, Tab,
// Backspace, Escape, Insert, Delete, Home, End, Page Up, Page Down or an
// arrow. Nothing for any other text.
[[nodiscard]] std::optional<Chord> parseChord(const QString& text);

struct Binding {
    Chord chord;
    Command command;
};
using Bindings = std::vector<Binding>;

// The chords every command with a key has before the user changes any.
[[nodiscard]] Bindings defaultBindings();

// The keys a poll with these chords asks about whose press alone can change
// its answer: the scan range, every key a chord names, Print Screen, Shift
// and Ctrl. (Alt and Super matter only while held.)
[[nodiscard]] std::bitset<256> polledKeys(const Bindings& bindings);

// The store's [Keys]: an entry per command with a key, the bindings in the
// order the command table lists them (as defaultBindings). A missing entry is
// written with its default; an empty one leaves the command without a key;
// one that does not read as a chord keeps the default and is named in
// `unreadable` ("CaptureScreen=Foo"). A chord already given to a command
// earlier in the table stays with that one; the later command is left
// without a key and named in `shared` ("Quit=Print, the key of
// CaptureScreen").
struct KeysRead {
    Bindings bindings;
    QStringList unreadable;
    QStringList shared;
};
// `writeMissing` false reads only (for a program that merely looks).
[[nodiscard]] KeysRead readBindings(SettingsStore& store, bool writeMissing = true);

// One poll of the keys, asking the keyboard in a fixed order:
// 1. the scan: every code of 65..128 and every other key a chord names
//    (except Print Screen), lowest first; for each key found down the
//    modifiers are asked (Shift, Ctrl, Alt, Super), and the chord of that
//    key whose modifiers are all down acts (more modifiers win);
// 2. only when the scan found nothing: Print Screen, with the modifiers
//    asked or held when it went down (keyState), and Shift asked a second
//    time; a chord that needs Shift acts only when both answers say down.
// Nothing when no chord matches.
[[nodiscard]] std::optional<Command> poll(KeyboardState& keys, const Bindings& bindings);

} // namespace hotkeys
