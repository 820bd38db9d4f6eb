#pragma once

#include "print/layout.h"

#include <QImage>
#include <QString>

class SettingsStore;
struct AppFlags;
namespace platform {
class Printers;
}

// Prints the current picture on one page: the per-key filter, the printer by
// device name, orientation, natural size or fitted, centred or not.
class PrintEngine final {
public:
    PrintEngine(SettingsStore& store, AppFlags& flags, platform::Printers& printers);

    // The default mode from "PrntOpt" ("False": fitted), then Printit.
    void prnt(const QImage& picture, double twipsPerPixel);
    // One print in the given mode; `normal` false is the fitted mode.
    void Printit(bool normal, const QImage& picture, double twipsPerPixel);

    // The printer prints go to: the last one chosen by a stored name, or the
    // system default until then.
    [[nodiscard]] QString currentPrinter();
    // What the last call did, for logs and tests.
    enum class Last { None, Filtered, NoPicture, NoPrinter, Sent, Failed };
    [[nodiscard]] Last last() const { return last_; }

private:
    SettingsStore& store_;
    AppFlags& flags_;
    platform::Printers& printers_;
    QString current_;
    Last last_ = Last::None;
};
