#include "core/commands.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array kCommands{
    CommandInfo{Command::CaptureScreen, "CaptureScreen", "Print", "capture screen", "Capture the whole screen"},
    CommandInfo{Command::CaptureWindow, "CaptureWindow", "Alt+Print", "capture window", "Capture the active window"},
    CommandInfo{Command::CaptureRegion, "CaptureRegion", "Shift+Print", "capture region",
                "Capture a region of the screen"},
    CommandInfo{Command::ToggleHidden, "ToggleHidden", "Ctrl+Shift+H", "toggle", "Hide or show the Vistrel window"},
    CommandInfo{Command::SaveDialog, "SaveDialog", "Ctrl+Shift+X", "dialog save", "Save the picture as a file"},
    CommandInfo{Command::ConvertDialog, "ConvertDialog", "Ctrl+Shift+C", "dialog convert",
                "Convert the picture's colours by a preset"},
    CommandInfo{Command::PrintDialog, "PrintDialog", "Ctrl+Shift+I", "dialog print", "Open the print dialog"},
    CommandInfo{Command::Print, "Print", "Ctrl+Shift+P", "print", "Print the picture"},
    CommandInfo{Command::Quit, "Quit", "Ctrl+Shift+Q", "quit", "Quit Vistrel"},
    CommandInfo{Command::PrintNaturalSize, "PrintNaturalSize", nullptr, nullptr,
                "Print the picture at its natural size"},
    CommandInfo{Command::PrintMaxSize, "PrintMaxSize", nullptr, nullptr, "Print the picture fitted to the page"},
    CommandInfo{Command::Show, "Show", nullptr, "show", "Show the Vistrel window"},
    CommandInfo{Command::Hide, "Hide", nullptr, "hide", "Hide the Vistrel window"},
    CommandInfo{Command::Preview, "Preview", nullptr, nullptr, "Preview the picture"},
    CommandInfo{Command::PresetEditor, "PresetEditor", nullptr, nullptr, "Edit the colour conversion presets"},
    CommandInfo{Command::Help, "Help", nullptr, nullptr, "Show the help"},
    CommandInfo{Command::HelpContents, "HelpContents", nullptr, nullptr, "Show the help contents"},
    CommandInfo{Command::OpenFolder, "OpenFolder", nullptr, nullptr, "Open the pictures' folder"},
    CommandInfo{Command::DesktopKeys, "DesktopKeys", nullptr, nullptr,
                "Show how to bind Vistrel's keys in the desktop"},
};

} // namespace

std::span<const CommandInfo> commandTable()
{
    return kCommands;
}

const CommandInfo& commandInfo(Command command)
{
    const auto* it = std::find_if(kCommands.begin(), kCommands.end(),
                                  [command](const CommandInfo& c) { return c.command == command; });
    return *it; // every command has its line
}

std::optional<Command> commandForWord(QByteArrayView word)
{
    for (const CommandInfo& c : kCommands)
        if (c.word && word == QByteArrayView(c.word))
            return c.command;
    return std::nullopt;
}

std::optional<Command> commandNamed(QByteArrayView name)
{
    for (const CommandInfo& c : kCommands)
        if (name == QByteArrayView(c.name))
            return c.command;
    return std::nullopt;
}
