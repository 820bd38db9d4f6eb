#pragma once

#include <QString>

#include <array>

class SettingsStore;

// One preset slot ("Settings\1" ... "Settings\15") with its texts exactly as
// stored; a missing key reads as the empty text. Conversion, the preset
// editor, the quick convert dialog and preset files read and write slots
// through it.
struct PresetSlot {
    QString name;                 // "savename"
    std::array<QString, 8> check; // "Check1" ... "Check8"
    std::array<QString, 8> from;  // "FrmCol1" ... "FrmCol8"
    std::array<QString, 8> to;    // "ToCol1" ... "ToCol8"
    QString otherCheck;           // "CheckMsk"
    QString other;                // "MskCol"
    QString frameCheck;           // "CheckFrame"
    QString frame;                // "FrmCol"
    // "Mode": "Paper" for the paper conversion; missing, empty or any other
    // text is the colour pairs, as every slot stored before the key was.
    QString mode;

    [[nodiscard]] bool paper() const;

    [[nodiscard]] static PresetSlot read(const SettingsStore& store, int slot);
    // Writes every key of the slot in one save; "Mode" only when it says
    // something or the slot already holds it, so a pairs slot keeps the
    // keys it always had.
    void write(SettingsStore& store, int slot) const;
};
