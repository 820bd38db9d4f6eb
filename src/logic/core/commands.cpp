/*
 * Keeps the fixed table of commands and finds a row by value, by command-line word or by name. The
 * table is put together at compile time, with each word taken from the cmdwords rows, and the
 * static_asserts stop the build when the enum, the table and the words disagree. Lookup by value
 * is a plain index and depends on those checks; the other two scan the rows for an exact match.
 */
#include "core/commands.h"

#include "command_words.h"

#include <algorithm>
#include <array>

namespace {

// The command line's word of the command named `name`, from the one table
// the launcher also reads; null when it has none.
constexpr const char* wordFor(std::string_view name)
{
    // Only the pointer of the word is kept, without its length, so a row's word must be text that
    // ends in a zero byte.
    for (const cmdwords::Row& r : cmdwords::kRows)
        if (r.name == name)
            return r.word.data();
    return nullptr;
}

// The name is written once and also serves to find the word, so a row cannot be given the word of
// another command.
constexpr CommandInfo row(Command c, const char* name, const char* key, const char* description)
{
    return {c, name, key, wordFor(name), description};
}

// The array takes its size from the rows, which lets the size check below notice a missing one. A
// new command goes at the same position here as in the enum; a null key means it has no default
// chord.
constexpr std::array kCommands{
    row(Command::CaptureScreen, "CaptureScreen", "Print", "Capture the whole screen"),
    row(Command::CaptureWindow, "CaptureWindow", "Alt+Print", "Capture the active window"),
    row(Command::CaptureRegion, "CaptureRegion", "Shift+Print", "Capture a region of the screen"),
    row(Command::ToggleHidden, "ToggleHidden", "Ctrl+Shift+H", "Hide or show the Vistrel window"),
    row(Command::SaveDialog, "SaveDialog", "Ctrl+Shift+X", "Save the picture as a file"),
    row(Command::ConvertDialog, "ConvertDialog", "Ctrl+Shift+C", "Convert the picture's colours by a preset"),
    row(Command::PrintDialog, "PrintDialog", "Ctrl+Shift+I", "Open the print dialog"),
    row(Command::Print, "Print", "Ctrl+Shift+P", "Print the picture"),
    row(Command::Quit, "Quit", "Ctrl+Shift+Q", "Quit Vistrel"),
    row(Command::PrintNaturalSize, "PrintNaturalSize", nullptr, "Print the picture at its natural size"),
    row(Command::PrintMaxSize, "PrintMaxSize", nullptr, "Print the picture fitted to the page"),
    row(Command::Show, "Show", nullptr, "Show the Vistrel window"),
    row(Command::Hide, "Hide", nullptr, "Hide the Vistrel window"),
    row(Command::Preview, "Preview", nullptr, "Preview the picture"),
    row(Command::PresetEditor, "PresetEditor", nullptr, "Edit the colour conversion presets"),
    row(Command::Help, "Help", nullptr, "Show the help"),
    row(Command::HelpContents, "HelpContents", nullptr, "Show the help contents"),
    row(Command::OpenFolder, "OpenFolder", nullptr, "Open the pictures' folder"),
    row(Command::DesktopKeys, "DesktopKeys", nullptr, "Show how to bind Vistrel's keys in the desktop"),
    row(Command::CaptureMonitor, "CaptureMonitor", nullptr, "Capture the monitor under the pointer"),
};

// A command without its row, or a row out of place, does not build: the
// table is indexed by the command's value.
constexpr bool inEnumOrder()
{
    // With Show and Hide swapped, for example, row 11 would hold the command of value 12 and the
    // build would stop.
    for (std::size_t i = 0; i < kCommands.size(); ++i)
        if (static_cast<std::size_t>(kCommands[i].command) != i)
            return false;
    return true;
}
static_assert(kCommands.size() == kCommandCount, "every command has its row in the table");
static_assert(inEnumOrder(), "the table lists the commands in the enum's order");

// Every command-line word names a command of the table.
constexpr bool everyWordHasItsCommand()
{
    // wordFor passes over a word whose name matches no command, so without this check a misspelt
    // name would just leave its command without a word.
    for (const cmdwords::Row& r : cmdwords::kRows) {
        bool found = false;
        for (const CommandInfo& c : kCommands)
            found = found || r.name == std::string_view(c.name);
        if (!found)
            return false;
    }
    return true;
}
static_assert(everyWordHasItsCommand(), "every command-line word runs a command of the table");

} // namespace

// The span points at static data and stays valid for the whole run.
std::span<const CommandInfo> commandTable()
{
    return kCommands;
}

const CommandInfo& commandInfo(Command command)
{
    return kCommands.at(static_cast<std::size_t>(command)); // in range: checked when built
}

// Rows without a word are skipped first: a null pointer makes an empty view, and an empty word
// would otherwise match the first of them.
std::optional<Command> commandForWord(QByteArrayView word)
{
    for (const CommandInfo& c : kCommands)
        if (c.word && word == QByteArrayView(c.word))
            return c.command;
    return std::nullopt;
}

// The comparison is exact, including upper and lower case.
std::optional<Command> commandNamed(QByteArrayView name)
{
    for (const CommandInfo& c : kCommands)
        if (name == QByteArrayView(c.name))
            return c.command;
    return std::nullopt;
}
