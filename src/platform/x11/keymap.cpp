/*
 * Translates an X11 keysym into the Windows-style virtual key codes it stands for. Contiguous
 * keysym ranges are mapped by offset, and the remaining keys go through a switch. The result holds
 * one code for most keys, two for a sided modifier, and none for a keysym not covered here.
 */
#include "keymap.h"

#include <X11/keysym.h>

namespace platform {

std::vector<int> virtualKeysForKeysym(unsigned long sym, unsigned long shifted)
{
    // Both cases of a letter give the same code: XK_c and XK_C each become 0x41 + 2 = 0x43.
    if (sym >= XK_a && sym <= XK_z)
        return {static_cast<int>(0x41 + (sym - XK_a))};
    if (sym >= XK_A && sym <= XK_Z)
        return {static_cast<int>(0x41 + (sym - XK_A))};
    if (sym >= XK_0 && sym <= XK_9)
        return {static_cast<int>(0x30 + (sym - XK_0))};
    if (sym >= XK_F1 && sym <= XK_F24)
        return {static_cast<int>(0x70 + (sym - XK_F1))};
    // Keypad: the digit keys as with Num Lock on.
    const unsigned long kp = (shifted >= XK_KP_0 && shifted <= XK_KP_9) ? shifted : sym;
    // A key with sym XK_KP_End and shifted XK_KP_1 gives 0x61, not the code of the End key.
    if (kp >= XK_KP_0 && kp <= XK_KP_9)
        return {static_cast<int>(0x60 + (kp - XK_KP_0))};
    // Switches on sym, not kp, so shifted matters only for keypad digits.
    switch (sym) {
    case XK_KP_Multiply:
        return {0x6A};
    case XK_KP_Add:
        return {0x6B};
    case XK_KP_Separator:
        return {0x6C};
    case XK_KP_Subtract:
        return {0x6D};
    case XK_KP_Decimal:
    case XK_KP_Delete:
        return {0x6E};
    case XK_KP_Divide:
        return {0x6F};
    case XK_Print:
    case XK_Sys_Req:
        return {0x2C};
    // Modifiers give the side-neutral code first, then the left or right one, so a lookup of
    // either finds the key.
    case XK_Shift_L:
        return {0x10, 0xA0};
    case XK_Shift_R:
        return {0x10, 0xA1};
    case XK_Control_L:
        return {0x11, 0xA2};
    case XK_Control_R:
        return {0x11, 0xA3};
    case XK_Alt_L:
    case XK_Meta_L:
        return {0x12, 0xA4};
    case XK_Alt_R:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift:
        return {0x12, 0xA5};
    case XK_Super_L:
        return {0x5B};
    case XK_Super_R:
        return {0x5C};
    case XK_Menu:
        return {0x5D};
    case XK_Escape:
        return {0x1B};
    case XK_space:
        return {0x20};
    case XK_Return:
    case XK_KP_Enter:
        return {0x0D};
    case XK_Tab:
        return {0x09};
    case XK_BackSpace:
        return {0x08};
    case XK_Pause:
        return {0x13};
    case XK_Prior:
        return {0x21};
    case XK_Next:
        return {0x22};
    case XK_End:
        return {0x23};
    case XK_Home:
        return {0x24};
    case XK_Left:
        return {0x25};
    case XK_Up:
        return {0x26};
    case XK_Right:
        return {0x27};
    case XK_Down:
        return {0x28};
    case XK_Insert:
        return {0x2D};
    case XK_Delete:
        return {0x2E};
    default:
        return {};
    }
}

} // namespace platform
