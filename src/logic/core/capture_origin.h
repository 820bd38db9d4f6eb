#pragma once

// The key that made the picture in hand: the automatic print after a capture
// passes only when that key's print option is on.
enum class CaptureOrigin {
    None,         // no key, or a print has used it up
    PrintScreen,  // Print Screen: the whole screen
    ActiveWindow, // Alt+Print Screen
    Crop,         // Shift+Print Screen
};
