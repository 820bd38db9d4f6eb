/*
 * Moves one preset slot between the settings store and a struct of plain texts, without parsing or
 * checking them. read and write both walk the key list in eachKey, so a key added there is loaded
 * and saved alike. "Mode" stays outside that list because it is written conditionally.
 */
#include "convert/preset_slot.h"

#include "convert/presets.h"
#include "core/settings.h"

namespace {

// Each key of a slot with the field that holds its text.
template <typename Slot, typename Visit> void eachKey(Slot& slot, Visit visit)
{
    visit(QStringLiteral("savename"), slot.name);
    for (std::size_t k = 0; k < 8; ++k) {
        const QString n = QString::number(k + 1);
        visit(QStringLiteral("Check") + n, slot.check[k]);
        visit(QStringLiteral("FrmCol") + n, slot.from[k]);
        visit(QStringLiteral("ToCol") + n, slot.to[k]);
    }
    visit(QStringLiteral("CheckMsk"), slot.otherCheck);
    visit(QStringLiteral("MskCol"), slot.other);
    visit(QStringLiteral("CheckFrame"), slot.frameCheck);
    // Without a number this is the frame's colour; "FrmCol1" to "FrmCol8" are the pairs' source
    // colours.
    visit(QStringLiteral("FrmCol"), slot.frame);
}

} // namespace

PresetSlot PresetSlot::read(const SettingsStore& store, int slot)
{
    PresetSlot s;
    const QString section = presets::section(slot);
    eachKey(s, [&](const QString& key, QString& text) { text = store.ReadSetting(section, key); });
    s.mode = store.ReadSetting(section, presets::kModeKey);
    return s;
}

bool PresetSlot::paper() const
{
    return presets::isPaperMode(mode);
}

void PresetSlot::write(SettingsStore& store, int slot) const
{
    const SettingsBatch batch(store);
    const QString section = presets::section(slot);
    eachKey(*this, [&](const QString& key, const QString& text) { store.WriteSetting(section, key, text); });
    // An empty mode must still overwrite a stored "Paper", or the slot would stay a paper preset
    // after being saved as pairs.
    if (!mode.isEmpty() || presets::hasKey(store, section, presets::kModeKey))
        store.WriteSetting(section, presets::kModeKey, mode);
}
