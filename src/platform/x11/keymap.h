#pragma once

#include <vector>

// X keysyms to virtual-key codes. A key can stand for more than one code:
// Shift_L is both Shift (0x10) and left Shift (0xA0).
namespace platform {

// `sym` is the key's keysym at level 0, `shifted` at level 1 (the keypad
// digits live there).
[[nodiscard]] std::vector<int> virtualKeysForKeysym(unsigned long sym, unsigned long shifted);

} // namespace platform
