#pragma once

#include "core/capture_origin.h"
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

// The per-key filter of a print: an explicit request always passes; an
// automatic print passes unless the print option of the key that made the
// picture is off.
[[nodiscard]] bool passesKeyFilter(CaptureOrigin origin, bool explicitRequest, const PrinterOptions& options);

} // namespace printing
