/*
 * Copies the print options between the settings store and a plain struct. A read gives a snapshot
 * that later changes in the store do not reach, and a write puts a whole snapshot back. The two
 * single-option setters go straight to the store and leave existing snapshots as they are.
 */
#include "print/printer_options.h"

#include "core/options.h"
#include "core/settings.h"

PrinterOptions PrinterOptions::read(const SettingsStore& store)
{
    PrinterOptions o;
    o.printer = options::text(store, options::Printer);
    o.landscape = *options::on(store, options::Landscape);
    // Kept as text, so a write puts back exactly what was read, even when it is neither "True" nor
    // "False".
    o.centre = options::text(store, options::Centre);
    o.normalSize = *options::on(store, options::NormalSize);
    o.printScreen = *options::on(store, options::PrintScreenPrints);
    o.crop = *options::on(store, options::CropPrints);
    o.altPrintScreen = *options::on(store, options::AltPrintScreenPrints);
    return o;
}

void PrinterOptions::write(SettingsStore& store) const
{
    const SettingsBatch batch(store);
    options::write(store, options::Printer, printer);
    options::write(store, options::Landscape, landscape);
    options::write(store, options::Centre, centre);
    options::write(store, options::NormalSize, normalSize);
    options::write(store, options::PrintScreenPrints, printScreen);
    options::write(store, options::CropPrints, crop);
    options::write(store, options::AltPrintScreenPrints, altPrintScreen);
}

void PrinterOptions::store(SettingsStore& store, Choice choice, bool on)
{
    // Indexed by Choice, so both orders must match: Choice::Crop is 4 and picks CropPrints.
    static constexpr const Option* kOption[] = {&options::Landscape,  &options::Centre,
                                                &options::NormalSize, &options::PrintScreenPrints,
                                                &options::CropPrints, &options::AltPrintScreenPrints};
    options::write(store, *kOption[static_cast<int>(choice)], on);
}

void PrinterOptions::storePrinter(SettingsStore& store, const QString& printer)
{
    options::write(store, options::Printer, printer);
}
