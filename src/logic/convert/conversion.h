#pragma once

#include "convert/engine.h"

#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class SettingsStore;
struct PresetControls;

// Reading a stored preset into the active colour map and running the pixel
// pass with it.
namespace convert {

// The colour map as read from the store, texts as stored.
struct ActiveColourMap {
    std::array<QString, 8> ColFrom;
    std::array<QString, 8> ColTo;
    std::int16_t ColCnt = 0; // enabled pairs
    QString FrameCol;
    bool BlCol = false; // other colours on
};

// The pass the editor's controls describe, unsaved: the ticked pairs (a run
// from the first), the other colour, the frame and the mode.
[[nodiscard]] ColourMap colourMapFrom(const PresetControls& controls);

// A check key is on when it reads as true, and also when it is missing or
// unreadable; "False" in any case and 0 are off.
[[nodiscard]] bool checkOn(const QString& text);

// Reads preset `slot` into `map` and converts a copy of `picture`. nullopt
// when a colour the pass needs does not read as a number: nothing is
// converted. A paper slot (its "Mode") converts by paper and ink, with its
// enabled pairs first and its frame last; its other colour is not used. `setPriority` raises the process for the pass
// and lowers it after, also when the pass is abandoned.
[[nodiscard]] std::optional<QImage> convertWithPreset(const SettingsStore& store, int slot, const QImage& picture,
                                                      ActiveColourMap& map,
                                                      const std::function<void(bool raised)>& setPriority = {});

} // namespace convert
