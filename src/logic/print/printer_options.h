#pragma once

#include <QString>

#include <optional>

class SettingsStore;

// The print options as stored in "Settings\Printer": what the print engine
// decides with and what the print dialog shows, read and written in one
// place so the two always agree.
struct PrinterOptions {
    QString printer;        // "Printer": a queue's name, empty for the default
    bool landscape = false; // "ChkLs" is "True"
    QString centre;         // "ChkCtr" as stored (the layout reads it)
    bool normalSize = true; // "PrntOpt" is not "False"; off prints fitted
    // Per-key automatic printing ("ChkPrtScr", "ChkShftPrtScr",
    // "ChkAltPrtScr"): on when never stored, off when the text reads as off
    // or as neither.
    bool printScreen = true;
    bool crop = true;
    bool altPrintScreen = true;

    [[nodiscard]] static PrinterOptions read(const SettingsStore& store);
    void write(SettingsStore& store) const;

    // One choice of the print dialog, stored at once under its own key.
    enum class Choice { Landscape, Centre, NormalSize, PrintScreen, Crop, AltPrintScreen };
    static void store(SettingsStore& store, Choice choice, bool on);
    static void storePrinter(SettingsStore& store, const QString& printer);
    // Whether the picture is centred when it keeps its natural size (what
    // the dialog's Center box shows).
    [[nodiscard]] bool centred() const { return centre == QLatin1String("True"); }
};
