/*
 * Fills the settings store with the stock presets and lists the slots by name. firstRunSetup runs
 * AddKeys for the absent slots only, while AddKeys by default overwrites all of them. AddKeys
 * first gives every chosen slot the same blank preset, then writes the stock ones over it, so a
 * later put to a key replaces the earlier one.
 */
#include "convert/presets.h"

#include "core/options.h"
#include "core/settings.h"

namespace presets {

QString section(int slot)
{
    return QStringLiteral("Settings\\") + QString::number(slot);
}

bool hasKey(const SettingsStore& store, const QString& section, const QString& key)
{
    // Two defaults no stored text can equal both of.
    return store.ReadSetting(section, key, QStringLiteral("0")) == store.ReadSetting(section, key, QStringLiteral("1"));
}

void AddKeys(SettingsStore& store, bool onlyAbsent)
{
    // Decided for all slots before anything is written: the first key put into an empty slot would
    // make hasSection true and stop the rest of that slot from being filled. Slots count from 1,
    // so index 0 stays unused.
    bool fill[kSlots + 1] = {};
    for (int slot = 1; slot <= kSlots; ++slot)
        fill[slot] = !onlyAbsent || !store.hasSection(section(slot));
    const SettingsBatch batch(store);
    const QString blank = Ch(kBlank);
    const auto put = [&](int slot, const QString& key, const QString& text) {
        if (fill[slot])
            store.WriteSetting(section(slot), key, text);
    };
    for (int slot = 1; slot <= kSlots; ++slot) {
        for (int k = 1; k <= 8; ++k)
            put(slot, QStringLiteral("ToCol%1").arg(k), blank);
        for (int k = 1; k <= 8; ++k)
            put(slot, QStringLiteral("FrmCol%1").arg(k), blank);
        put(slot, QStringLiteral("MskCol"), QStringLiteral("&HFFFFFF"));
        put(slot, QStringLiteral("FrmCol"), QStringLiteral("&H0"));
        put(slot, QStringLiteral("savename"), QString());
        for (int k = 1; k <= 8; ++k)
            put(slot, QStringLiteral("Check%1").arg(k), QStringLiteral("False"));
        put(slot, QStringLiteral("CheckMsk"), QStringLiteral("False"));
        put(slot, QStringLiteral("CheckFrame"), QStringLiteral("False"));
        // The mode is emptied only where the key exists, so pairs slots do not gain a "Mode" key.
        // This has to come before the paper slot's mode is written below, which it would otherwise
        // erase.
        if (hasKey(store, section(slot), kModeKey))
            put(slot, kModeKey, QString());
    }
    // Every colour that is not the background turned into ink on white.
    put(kPaperSlot, QStringLiteral("savename"), kPaperName);
    put(kPaperSlot, kModeKey, kPaperMode);
    put(3, QStringLiteral("savename"), QStringLiteral("Frame"));
    put(3, QStringLiteral("CheckFrame"), QStringLiteral("1"));
    // Black to white and silver to black: a terminal window on white paper.
    const auto terminalPairs = [&](int slot, const QString& name) {
        put(slot, QStringLiteral("savename"), name);
        put(slot, QStringLiteral("FrmCol1"), QStringLiteral("&H0"));
        put(slot, QStringLiteral("ToCol1"), QStringLiteral("&HFFFFFF"));
        put(slot, QStringLiteral("FrmCol2"), QStringLiteral("&HC0C0C0"));
        put(slot, QStringLiteral("ToCol2"), QStringLiteral("&H0"));
        put(slot, QStringLiteral("Check1"), QStringLiteral("True"));
        put(slot, QStringLiteral("Check2"), QStringLiteral("True"));
        put(slot, QStringLiteral("Check4"), QStringLiteral("False"));
    };
    terminalPairs(2, QStringLiteral("DosWnd"));
    terminalPairs(1, QStringLiteral("Dos"));
    // Slot 1 differs from slot 2 only in its name and in this ticked box, which also turns the
    // colours outside the pairs white.
    put(1, QStringLiteral("CheckMsk"), QStringLiteral("True"));
    put(1, QStringLiteral("MskCol"), QStringLiteral("&HFFFFFF"));
}

bool firstRunSetup(SettingsStore& store)
{
    if (*options::on(store, options::FirstTime))
        return false;
    const SettingsBatch batch(store);
    AddKeys(store, true);
    // A stored choice is kept even when it is true; only an option with nothing stored is set to
    // false.
    for (const Option& option : {options::Centre, options::Landscape})
        if (!options::stored(store, option))
            options::write(store, option, false);
    // Marks the set-up as done, so the next call returns false at the top and writes nothing.
    options::write(store, options::FirstTime, true);
    return true;
}

QStringList listEntries(const SettingsStore& store)
{
    QStringList entries;
    // A slot without a name still gets its entry, such as "5-", so entry i always belongs to slot
    // i + 1.
    for (int slot = 1; slot <= kSlots; ++slot)
        entries << QString::number(slot) + QLatin1Char('-') +
                       store.ReadSetting(section(slot), QStringLiteral("savename"));
    return entries;
}

} // namespace presets
