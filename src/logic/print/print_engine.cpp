#include "print/print_engine.h"

#include "core/app_flags.h"
#include "core/settings.h"
#include "print/printer_options.h"
#include "services.h"

#include <QThread>

PrintEngine::PrintEngine(SettingsStore& store, AppFlags& flags, platform::Printers& printers)
    : store_(store), flags_(flags), printers_(printers)
{
}

QString PrintEngine::currentPrinter()
{
    if (current_.isEmpty())
        current_ = printers_.defaultPrinter();
    return current_;
}

void PrintEngine::prnt(const QImage& picture, double twipsPerPixel)
{
    Printit(PrinterOptions::read(store_).normalSize, picture, twipsPerPixel);
}

void PrintEngine::Printit(bool normal, const QImage& picture, double twipsPerPixel)
{
    const PrinterOptions options = PrinterOptions::read(store_);
    // 1. Automatic prints pass the option of the key that made the capture.
    const printing::Filtered filtered = printing::passesKeyFilter(flags_, options);
    flags_ = filtered.flags;
    if (!filtered.passes) {
        last_ = Last::Filtered;
        return;
    }
    // 2. This print uses the flags up.
    flags_.KeyShftPrtScr = flags_.PrntReq = flags_.KeyPrtScr = flags_.KeyAltPrtScr = false;
    // 3.-4. The picture at its natural size; nothing to print without one.
    QThread::msleep(10);
    if (picture.isNull()) {
        last_ = Last::NoPicture;
        return;
    }
    // 5. The stored printer when it is installed (the last of equal names);
    // otherwise the one in force stays.
    if (!options.printer.isEmpty())
        for (const QString& name : printers_.deviceNames())
            if (name == options.printer)
                current_ = name;
    const QString printer = currentPrinter();
    // 6. Orientation.
    const bool landscape = options.landscape;
    // 7.-8. Layout on the printable area.
    const auto area = printers_.printableArea(printer, landscape);
    if (!area) {
        last_ = Last::NoPrinter;
        qWarning("vistrel: print: no usable printer (\"%s\"); nothing was printed", qPrintable(printer));
        return;
    }
    const printing::Placement where =
        printing::layout(picture.width() * twipsPerPixel, picture.height() * twipsPerPixel, *area,
                         normal ? printing::Mode::Normal : printing::Mode::Max, options.centre);
    // 9. One page.
    last_ = printers_.printPicture(printer, landscape, picture, where, QStringLiteral("Vistrel")) ? Last::Sent
                                                                                                  : Last::Failed;
    if (last_ == Last::Failed)
        qWarning("vistrel: print: the page did not reach the queue of \"%s\" (the print server did not take it)",
                 qPrintable(printer));
}
