#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class SettingsStore;

// The 15 conversion preset slots in the settings store ("Settings\1" ...
// "Settings\15") and the stock presets.
namespace presets {

inline constexpr int kSlots = 15;
inline constexpr std::int32_t kBlank = static_cast<std::int32_t>(0x8000000Fu); // an unset swatch

// A slot's conversion mode: the key "Mode", whose text "Paper" (any letter
// case, blanks around it allowed) chooses the paper conversion; any other
// text, or none, the colour pairs.
inline const QString kModeKey = QStringLiteral("Mode");
inline const QString kPaperMode = QStringLiteral("Paper");
[[nodiscard]] inline bool isPaperMode(const QString& text)
{
    return text.trimmed().compare(kPaperMode, Qt::CaseInsensitive) == 0;
}
// The stock paper preset's slot and name.
inline constexpr int kPaperSlot = 4;
inline const QString kPaperName = QStringLiteral("Dark to Paper");
// True when the section holds the key, empty text included.
[[nodiscard]] bool hasKey(const SettingsStore& store, const QString& section, const QString& key);

// "Settings\n".
[[nodiscard]] QString section(int slot);
// A colour as stored: "&H" and upper-case hex digits, no leading zeros;
// negative values as their 32-bit pattern.
[[nodiscard]] inline QString Ch(std::int32_t colour)
{
    return QStringLiteral("&H") + QString::number(static_cast<std::uint32_t>(colour), 16).toUpper();
}
// Writes the stock presets into all 15 slots (user presets included), or
// with `onlyAbsent` only into the slots that hold no key at all. Slot 4 is
// the paper preset "Dark to Paper"; a slot written here that held a mode
// is left without one (the colour pairs).
void AddKeys(SettingsStore& store, bool onlyAbsent = false);
// First-run set-up: unless "Settings"/"FirstTime" is exactly "True", the
// stock presets and the print defaults are written where nothing is stored
// yet: a slot or option that holds anything is the user's (a store whose
// tail was lost keeps what survived). True when it ran.
bool firstRunSetup(SettingsStore& store);
// The preset list's 15 entries: "1-Dos", "2-DosWnd", "3-Frame",
// "4-Dark to Paper", "5-", ...
[[nodiscard]] QStringList listEntries(const SettingsStore& store);

} // namespace presets
