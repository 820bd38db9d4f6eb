#pragma once

#include "convert/preset_slot.h"
#include "core/settings.h"

// Preset `slot`: red to blue, nothing else, so a converted picture shows
// whether the conversion ran.
inline void writeRedToBlue(SettingsStore& store, int slot = 1)
{
    PresetSlot red;
    red.check.fill(QStringLiteral("False")); // a missing check key counts as on
    red.check[0] = QStringLiteral("True");
    red.from[0] = QStringLiteral("&HFF");   // red
    red.to[0] = QStringLiteral("&HFF0000"); // blue
    red.otherCheck = QStringLiteral("False");
    red.other = QStringLiteral("&H0");
    red.frameCheck = QStringLiteral("False");
    red.write(store, slot);
}
