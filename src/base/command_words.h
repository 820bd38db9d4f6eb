#pragma once

#include <array>
#include <string>
#include <string_view>

// The command line's commands, written once and without Qt: the small
// launcher hands a command to the running Vistrel with these alone, and the
// whole program parses by the same table.
namespace cmdwords {

struct Row {
    std::string_view option; // "capture" for --capture
    std::string_view value;  // "screen" for --capture screen; empty for an option without a value
    std::string_view word;   // what goes to the running Vistrel: "capture screen"
    std::string_view name;   // the command it runs, by its name in the command table
};

inline constexpr std::array kRows{
    Row{"capture", "screen", "capture screen", "CaptureScreen"},
    Row{"capture", "window", "capture window", "CaptureWindow"},
    Row{"capture", "region", "capture region", "CaptureRegion"},
    Row{"capture", "monitor", "capture monitor", "CaptureMonitor"},
    Row{"dialog", "save", "dialog save", "SaveDialog"},
    Row{"dialog", "convert", "dialog convert", "ConvertDialog"},
    Row{"dialog", "print", "dialog print", "PrintDialog"},
    Row{"toggle", "", "toggle", "ToggleHidden"},
    Row{"print", "", "print", "Print"},
    Row{"show", "", "show", "Show"},
    Row{"hide", "", "hide", "Hide"},
    Row{"quit", "", "quit", "Quit"},
};

// Whether --option takes a value (--capture screen).
[[nodiscard]] constexpr bool takesValue(std::string_view option)
{
    for (const Row& r : kRows)
        if (r.option == option)
            return !r.value.empty();
    return false;
}

// The row of --option with its value; null when there is none.
[[nodiscard]] constexpr const Row* find(std::string_view option, std::string_view value)
{
    for (const Row& r : kRows)
        if (r.option == option && r.value == value)
            return &r;
    return nullptr;
}

// A word for the running Vistrel may carry, after a tab, the activation
// token the desktop gave this start (XDG_ACTIVATION_TOKEN): with it a
// Wayland desktop lets the running window take the focus, as it lets a
// program it has just started. A token that is not one printable word is
// left off.
[[nodiscard]] constexpr bool saneToken(std::string_view token)
{
    if (token.empty() || token.size() > 512)
        return false;
    for (const char c : token)
        if (c <= ' ' || c > '~')
            return false;
    return true;
}

[[nodiscard]] inline std::string withToken(std::string_view word, std::string_view token)
{
    return saneToken(token) ? std::string(word) + '\t' + std::string(token) : std::string(word);
}

struct WordAndToken {
    std::string_view word;
    std::string_view token; // empty: none, or none worth using
};

[[nodiscard]] constexpr WordAndToken splitToken(std::string_view line)
{
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos)
        return {line, {}};
    const std::string_view token = line.substr(tab + 1);
    return {line.substr(0, tab), saneToken(token) ? token : std::string_view()};
}

// The values --option takes, for a message: "screen, window or region".
[[nodiscard]] inline std::string valuesOf(std::string_view option)
{
    std::string out;
    std::string_view last;
    for (const Row& r : kRows) {
        if (r.option != option)
            continue;
        if (!last.empty())
            out += (out.empty() ? "" : ", ") + std::string(last);
        last = r.value;
    }
    return out.empty() ? std::string(last) : out + " or " + std::string(last);
}

} // namespace cmdwords
