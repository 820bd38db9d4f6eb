#pragma once

#include "core/app_flags.h"
#include "print/printer_options.h"
#include "print_area.h"

#include <QString>

// The print engine's arithmetic, apart from any printer: where the picture
// goes on the printable area, and which automatic prints the per-key options
// let through. All lengths are twips.
namespace printing {

enum class Mode { Normal, Max };

// Normal mode keeps the natural size unless it does not fit (strictly
// larger); max mode always fits. Fitting fills the full width or the full
// height, the ratio kept. `chkCtr` is the stored "ChkCtr" text: "True"
// centres; when fitting, a missing (empty) option centres too.
[[nodiscard]] Placement layout(double pictureWidth, double pictureHeight, const Area& area, Mode mode,
                               const QString& chkCtr);

// The per-key filter of an automatic print, in its fixed order: Alt, Shift,
// plain Print Screen, each only when its flag is set. An option that is off
// clears its own flag and stops the print. Returns whether the print goes
// ahead and the flags as they are then.
struct Filtered {
    bool passes = true;
    AppFlags flags;
};
[[nodiscard]] Filtered passesKeyFilter(const AppFlags& flags, const PrinterOptions& options);

} // namespace printing
