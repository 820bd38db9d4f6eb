#pragma once

// The keyboard as the key poll sees it: virtual-key codes and the state of
// a key, asked of the platform's keyboard.
namespace hotkeys {

inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;     // Alt
inline constexpr int VK_SNAPSHOT = 0x2C; // Print Screen
inline constexpr int VK_LWIN = 0x5B;     // left Super
inline constexpr int VK_RWIN = 0x5C;     // right Super

// Keyboard state. asyncKeyState: the key is down now, or was pressed since
// the previous query of that key; each query consumes the "pressed since".
// keyState: the key was down at the time of the last key event handled.
class KeyboardState {
public:
    virtual ~KeyboardState() = default;
    virtual bool asyncKeyState(int vk) = 0;
    virtual bool keyState(int vk) = 0;
};

} // namespace hotkeys
