#pragma once

// Flags shared by the main window, the poller, the crop overlay and the
// print engine, all on the one UI thread.
struct AppFlags {
    bool ShowMain = false;      // the main window is meant to be shown
    bool KeyPrtScr = false;     // the capture in hand came from Print Screen
    bool KeyShftPrtScr = false; // ... from Shift+Print Screen (a crop)
    bool KeyAltPrtScr = false;  // ... from Alt+Print Screen
    bool PrntReq = false;       // an explicit print request: skip the per-key options
};
