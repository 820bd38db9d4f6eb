/*
 * Carries a preset between the texts a slot stores and the values the editor's controls hold, and
 * works out which pair boxes may be ticked. applySlot parses each colour and box text and assigns
 * only on success, so the values already in the controls act as defaults. slotFrom formats every
 * value back to text. Neither touches the settings store; PresetSlot's read and write do that.
 */
#include "convert/preset_controls.h"

#include "convert/engine.h"
#include "convert/preset_slot.h"
#include "convert/presets.h"
#include "textconv.h"

namespace {

void applyColour(const QString& text, std::int32_t& colour)
{
    if (const auto v = convert::parseColour(text))
        colour = *v;
}

void applyCheck(const QString& text, bool& check)
{
    if (const auto v = textconv::toBool(text))
        check = *v;
}

QString boolText(bool on)
{
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

PresetControls PresetControls::blank()
{
    PresetControls c;
    c.to.fill(presets::kBlank);
    c.from.fill(presets::kBlank);
    c.other = presets::kBlank;
    c.frame = 0;
    return c;
}

void applySlot(const PresetSlot& slot, PresetControls& controls)
{
    controls.name = slot.name;
    for (std::size_t k = 0; k < 8; ++k) {
        applyColour(slot.from[k], controls.from[k]);
        applyColour(slot.to[k], controls.to[k]);
    }
    applyColour(slot.other, controls.other);
    applyColour(slot.frame, controls.frame);
    for (std::size_t k = 0; k < 8; ++k)
        applyCheck(slot.check[k], controls.check[k]);
    applyCheck(slot.otherCheck, controls.otherCheck);
    applyCheck(slot.frameCheck, controls.frameCheck);
    // Name and mode are assigned unconditionally: an empty stored name clears the control, and a
    // slot without "Mode" turns paper off.
    controls.paper = slot.paper();
}

PresetSlot slotFrom(const PresetControls& controls)
{
    PresetSlot s;
    s.name = controls.name;
    for (std::size_t k = 0; k < 8; ++k) {
        s.to[k] = presets::Ch(controls.to[k]);
        s.from[k] = presets::Ch(controls.from[k]);
        s.check[k] = boolText(controls.check[k]);
    }
    s.other = presets::Ch(controls.other);
    s.frame = presets::Ch(controls.frame);
    s.otherCheck = boolText(controls.otherCheck);
    s.frameCheck = boolText(controls.frameCheck);
    s.mode = controls.paper ? presets::kPaperMode : QString();
    return s;
}

PairBoxes ChckClick(const std::array<bool, 8>& ticked)
{
    PairBoxes b;
    b.ticked = ticked;
    b.enabled.fill(true);
    // The first unticked box ends the run. Ticks 1, 2 and 4 leave 1 and 2 ticked, 3 enabled but
    // unticked, and 4 to 8 cleared and disabled.
    for (std::size_t k = 0; k + 1 < 8; ++k) {
        if (b.ticked[k])
            continue;
        for (std::size_t j = k + 1; j < 8; ++j) {
            b.ticked[j] = false;
            b.enabled[j] = false;
        }
        break;
    }
    return b;
}
