#pragma once

#include "key_codes.h"

#include <QString>

// The keyboard as the poller sees it, in virtual-key codes, and the pure
// part of the poll: which key word one tick acts on.
namespace hotkeys {

inline constexpr int kScanFirst = 65;
inline constexpr int kScanLast = 128;

// The keys a poll asks about: the scan range, Print Screen and the two
// modifiers. A press of any other key can never change a poll's answer.
[[nodiscard]] constexpr bool isPolled(int vk)
{
    return (vk >= kScanFirst && vk <= kScanLast) || vk == VK_SNAPSHOT || vk == VK_SHIFT || vk == VK_CONTROL;
}

enum class Kind { None, Letter, Crop, PrintScreen };

struct Decision {
    Kind kind = Kind::None;
    QString keyWord; // the letter for Kind::Letter
};

// The key word of a scanned code: its character in the Windows-1252 code
// page, upper-cased (F1 is 0x70, "p", so "P").
[[nodiscard]] QString keyWordForCode(int vk);

// One poll of the keys, asking the keyboard exactly as the tick does: the
// scan 65..128 with both modifiers asked for every key found (only the
// letters A..Z with Ctrl and Shift make a letter word), then Print
// Screen with Shift asked, and Shift asked a second time for a crop. Shift
// down when Print Screen went down (keyState) answers both Shift questions.
[[nodiscard]] Decision poll(KeyboardState& keys);

} // namespace hotkeys
