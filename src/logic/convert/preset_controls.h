#pragma once

#include <QString>

#include <array>
#include <cstdint>

struct PresetSlot;

// What the preset editor's controls hold: the swatch colours as colour
// values (0x00BBGGRR, or the unset mark &H8000000F), the ten check boxes and
// the name. Slots and preset files are read into it and written from it.
struct PresetControls {
    std::array<std::int32_t, 8> to{};   // ToCol1 ... ToCol8
    std::array<std::int32_t, 8> from{}; // FrmCol1 ... FrmCol8
    std::int32_t other = 0;             // MskCol
    std::int32_t frame = 0;             // FrmCol
    std::array<bool, 8> check{};        // Check1 ... Check8
    bool otherCheck = false;            // CheckMsk
    bool frameCheck = false;            // CheckFrame
    QString name;                       // Txt_Save
    bool paper = false;                 // the mode: paper, else the colour pairs

    friend bool operator==(const PresetControls&, const PresetControls&) = default;

    // Every swatch unset, the frame black, nothing ticked, no name: what
    // Delete leaves.
    [[nodiscard]] static PresetControls blank();
};

// Copies the stored slot into `controls`; a key that is missing or does not
// convert leaves its control as it was.
void applySlot(const PresetSlot& slot, PresetControls& controls);
// The slot as Save writes it: colours as "&H" text, "True"/"False".
[[nodiscard]] PresetSlot slotFrom(const PresetControls& controls);

// The pair boxes after a click: the ticked ones form a run from the first,
// the box after the run is the only other enabled one, the first is always
// enabled.
struct PairBoxes {
    std::array<bool, 8> ticked{};
    std::array<bool, 8> enabled{};
    friend bool operator==(const PairBoxes&, const PairBoxes&) = default;
};
[[nodiscard]] PairBoxes ChckClick(const std::array<bool, 8>& ticked);
