/*
 * Computes where a picture lands on the printable area, at natural size or fitted with its ratio
 * kept, and separately decides from the capture's origin whether a print goes ahead.
 */
#include "print/layout.h"

#include "textconv.h"

namespace printing {
namespace {

void fit(double pw, double ph, const Area& a, bool centre, Placement& p)
{
    // Needs a positive width and height, which layout checks first. A 4000 x 3000 picture (0.75)
    // on a 10000 x 15000 area (1.5) becomes 10000 x 7500.
    const double r = ph / pw;
    p.w = a.width;
    p.h = a.height;
    if (p.h / p.w > r) {
        // The page is relatively taller than the picture: full width.
        p.h = p.w * r;
        if (centre) {
            p.x = a.left;
            p.y = (a.height - p.h) / 2;
        }
    } else {
        p.w = p.h / r;
        if (centre) {
            p.x = (a.width - p.w) / 2;
            p.y = a.top;
        }
    }
}

} // namespace

Placement layout(double pw, double ph, const Area& a, Mode mode, const QString& chkCtr)
{
    Placement p;
    const bool centreAlways = chkCtr == QLatin1String("True");
    const bool centreFit = centreAlways || chkCtr.isEmpty();
    // Without a positive size there is no ratio to fit, so the default placement is returned.
    if (mode == Mode::Max || pw <= 0 || ph <= 0) {
        if (pw > 0 && ph > 0)
            fit(pw, ph, a, centreFit, p);
        return p;
    }
    // If the picture turns out too large, fit overwrites this position, since centreAlways implies
    // centreFit.
    if (centreAlways) {
        p.x = (a.width - pw) / 2;
        p.y = (a.height - ph) / 2;
    }
    if (pw > a.width || ph > a.height) {
        fit(pw, ph, a, centreFit, p);
    } else {
        p.w = pw;
        p.h = ph;
    }
    return p;
}

bool passesKeyFilter(CaptureOrigin origin, bool explicitRequest, const PrinterOptions& options)
{
    if (explicitRequest)
        return true;
    switch (origin) {
    case CaptureOrigin::None:
        return true;
    case CaptureOrigin::PrintScreen:
        return options.printScreen;
    case CaptureOrigin::ActiveWindow:
        return options.altPrintScreen;
    case CaptureOrigin::Crop:
        return options.crop;
    }
    // Reached only by a value outside the cases above, which passes.
    return true;
}

} // namespace printing
