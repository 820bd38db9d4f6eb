#pragma once

#include <QString>

#include <optional>

class SettingsStore;

// The options the program keeps in the settings store, as data: where each
// lives, what a missing value stands for, and how its text reads as on or
// off. Every option is read and decided through the helpers below.
struct Option {
    // How the text reads as on or off.
    enum class Reads {
        Boolean,            // "True"/"False" in any case, or a number; anything else is neither
        OnUnlessFalse,      // on unless exactly "False"
        OnlyTrue,           // on only when exactly "True"
        OnUnlessOffOrEmpty, // empty is on; otherwise on only when it reads as a true Boolean
    };
    const char* section;
    const char* key;
    const char* whenMissing; // the text a missing value stands for
    Reads reads = Reads::Boolean;
};

namespace options {

inline constexpr Option AutoSave{"Properties", "AutoSave", ""};
inline constexpr Option AutoPrint{"Properties", "AutoPrint", ""};
inline constexpr Option Tray{"Properties", "Tray", "True", Option::Reads::OnUnlessFalse};
inline constexpr Option AutoHide{"Properties", "AutoHide", "", Option::Reads::OnlyTrue};
inline constexpr Option FirstTime{"Settings", "FirstTime", "False", Option::Reads::OnlyTrue};
// The message that tells a Wayland user how to bind the keys in the
// desktop, at start while no desktop service binds them ("False" once the
// user ticks "Don't show again").
inline constexpr Option KeysMessage{"Settings", "ShowKeysMessage", "True", Option::Reads::OnUnlessFalse};
inline constexpr Option ListIndex{"Settings\\Cmb", "ListIndex", ""};
// Where the save dialog and the preset files dialog were last left.
inline constexpr Option SaveFolder{"Properties", "Path", ""};
inline constexpr Option SaveDrive{"Properties", "Drive", ""};
inline constexpr Option SaveFileType{"Properties", "FileType", ""};
inline constexpr Option PresetFolder{"Import", "Path", ""};
inline constexpr Option PresetDrive{"Import", "Drive", ""};
// The format auto-save writes: "JPEG" or "PNG".
inline constexpr Option AutoSaveFormat{"Properties", "AutoSaveFormat", "JPEG"};
// The seconds a capture key waits before it captures: "0", none, by default.
inline constexpr Option CaptureDelay{"Properties", "Delay", "0"};
// Whether whole-screen, window and monitor captures show the mouse pointer.
inline constexpr Option Pointer{"Properties", "Pointer", "False"};
inline constexpr Option AutoConvert{"Settings\\ChkInv", "Value", ""};

// The print options ("Settings\Printer").
inline constexpr Option Printer{"Settings\\Printer", "Printer", ""};
inline constexpr Option Landscape{"Settings\\Printer", "ChkLs", "", Option::Reads::OnlyTrue};
inline constexpr Option Centre{"Settings\\Printer", "ChkCtr", ""};
inline constexpr Option NormalSize{"Settings\\Printer", "PrntOpt", "", Option::Reads::OnUnlessFalse};
// Per-key automatic printing: an empty text (never stored) lets the print
// through (the print dialog shows it ticked); a text that reads as neither
// on nor off stops it.
inline constexpr Option PrintScreenPrints{"Settings\\Printer", "ChkPrtScr", "", Option::Reads::OnUnlessOffOrEmpty};
inline constexpr Option CropPrints{"Settings\\Printer", "ChkShftPrtScr", "", Option::Reads::OnUnlessOffOrEmpty};
inline constexpr Option AltPrintScreenPrints{"Settings\\Printer", "ChkAltPrtScr", "",
                                             Option::Reads::OnUnlessOffOrEmpty};

// The stored text, or the option's `whenMissing`.
[[nodiscard]] QString text(const SettingsStore& store, const Option& option);
// Whether anything is stored for the option.
[[nodiscard]] bool stored(const SettingsStore& store, const Option& option);
// The text read as on or off by the option's rule; nullopt when it is
// neither (only a Boolean option can be neither).
[[nodiscard]] std::optional<bool> on(const SettingsStore& store, const Option& option);
// The same for what the store's file holds, without writes still kept for it.
[[nodiscard]] std::optional<bool> storedOn(const SettingsStore& store, const Option& option);
void write(SettingsStore& store, const Option& option, const QString& text);
// "True" or "False".
void write(SettingsStore& store, const Option& option, bool on);

} // namespace options
