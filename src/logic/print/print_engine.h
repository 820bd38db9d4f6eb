#pragma once

#include "core/capture_origin.h"
#include "print/layout.h"

#include <QImage>
#include <QString>

class SettingsStore;
namespace platform {
class Printers;
}

// Prints the current picture on one page: the per-key filter, the printer by
// device name, orientation, natural size or fitted, centred or not.
class PrintEngine final {
public:
    PrintEngine(SettingsStore& store, platform::Printers& printers);

    // The default mode from "PrntOpt": false ("False") is the fitted mode.
    [[nodiscard]] bool defaultMode() const;
    // Printit in the default mode.
    void prnt(const QImage& picture, double twipsPerPixel, CaptureOrigin origin, bool explicitRequest)
    {
        Printit(defaultMode(), picture, twipsPerPixel, origin, explicitRequest);
    }
    // One print in the given mode; `normal` false is the fitted mode. An
    // automatic print (not `explicitRequest`) goes ahead only when the
    // print option of the key that made the picture is on.
    void Printit(bool normal, const QImage& picture, double twipsPerPixel, CaptureOrigin origin, bool explicitRequest);

    // The printer prints go to: the last one chosen by a stored name, or the
    // system default until then.
    [[nodiscard]] QString currentPrinter();
    // What the last call did, for logs and tests.
    enum class Last { None, Filtered, NoPicture, NoPrinter, Sent, Failed };
    [[nodiscard]] Last last() const { return last_; }
    // Why the last call printed nothing although it was meant to (no
    // picture, no printer, the print server or the queue), for the user;
    // empty when it printed or the key's option stopped it.
    [[nodiscard]] const QString& failure() const { return failure_; }

private:
    SettingsStore& store_;
    platform::Printers& printers_;
    QString current_;
    Last last_ = Last::None;
    QString failure_;
};
