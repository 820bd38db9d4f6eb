#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <optional>
#include <span>

// Everything a user can ask of the program, from a key, a menu, the
// toolbar, the tray or the command line. Each command is carried out in one
// place (`Commands::run`); the places that ask for it only name it.
enum class Command {
    CaptureScreen,         // the whole screen (Print Screen)
    CaptureWindow,         // the active window (Alt+Print Screen)
    CaptureRegion,         // a rectangle of a frozen screen (Shift+Print Screen)
    ToggleHidden,          // hide the main window, or bring it back
    SaveDialog,            // the save dialog
    ConvertDialog,         // the quick convert dialog
    PrintDialog,           // the print dialog
    Print,                 // print the picture in the default mode
    Quit,                  // end the program
    PrintNaturalSize,      // print the picture at its natural size
    PrintMaxSize,          // print the picture fitted to the page
    Show,                  // show the main window
    Hide,                  // hide the main window
    Preview,               // the zooming preview of the picture
    PresetEditor,          // the preset editor at the selected preset
    Help,                  // the built-in help window
    HelpContents,          // the help file, else the help window
    OpenFolder,            // the program's folder in the file manager
    DesktopKeys,           // how to bind the keys in a Wayland desktop
    CaptureMonitor,        // the monitor under the pointer (no key by default)
    Last = CaptureMonitor, // keep this the last: the table is checked against it
};
inline constexpr std::size_t kCommandCount = static_cast<std::size_t>(Command::Last) + 1;

// Where a command was asked for: a few commands differ by it (a key centres
// the save dialog and says "Quiting!!!" before it quits; the command line
// is refused while a capture, a print or a message is being waited on).
enum class Via { Key, Menu, CommandLine };

// What asking for a command came to: whether it ran, and if not, why (for
// the command line's stderr; empty where there is nothing to say).
struct CommandOutcome {
    bool ran = false;
    QString why;
};

struct CommandInfo {
    Command command;
    const char* name;        // its name, and its entry in the store's [Keys]
    const char* defaultKey;  // that entry's default chord; null: no key
    const char* word;        // the command line's word ("capture screen": --capture screen); null: none
    const char* description; // what it does, for people
};

// Every command in the enum's order, the ones with a key first, in the order
// [Keys] lists them; commandTable()[i] is the command of value i.
[[nodiscard]] std::span<const CommandInfo> commandTable();
[[nodiscard]] const CommandInfo& commandInfo(Command command);
// The command of a command-line word ("capture screen", "show"...).
[[nodiscard]] std::optional<Command> commandForWord(QByteArrayView word);
// The command of a name ("CaptureScreen").
[[nodiscard]] std::optional<Command> commandNamed(QByteArrayView name);
