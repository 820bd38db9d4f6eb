/*
 * Turns one picture into one printed page, or records why none came out. Printit reads the stored
 * options afresh, then filters, settles the printer, asks for its area and sends the placed
 * picture, returning at the first step that fails. Its result stays in last_ and failure_, while
 * current_ carries the printer over to later calls.
 */
#include "print/print_engine.h"

#include "core/settings.h"
#include "print/printer_options.h"
#include "services.h"

#include <QThread>

PrintEngine::PrintEngine(SettingsStore& store, platform::Printers& printers) : store_(store), printers_(printers)
{
}

QString PrintEngine::currentPrinter()
{
    // Asked only while no name is held, so a later change of the system default goes unnoticed; an
    // empty answer is asked for again next time.
    if (current_.isEmpty())
        current_ = printers_.defaultPrinter();
    return current_;
}

bool PrintEngine::defaultMode() const
{
    return PrinterOptions::read(store_).normalSize;
}

void PrintEngine::Printit(bool normal, const QImage& picture, double twipsPerPixel, CaptureOrigin origin,
                          bool explicitRequest)
{
    // Cleared before the filter, so a filtered print does not show an earlier call's error.
    failure_.clear();
    const PrinterOptions options = PrinterOptions::read(store_);
    // 1. Automatic prints pass the option of the key that made the capture.
    if (!printing::passesKeyFilter(origin, explicitRequest, options)) {
        last_ = Last::Filtered;
        return;
    }
    // 3.-4. The picture at its natural size; nothing to print without one.
    QThread::msleep(10);
    if (picture.isNull()) {
        last_ = Last::NoPicture;
        failure_ = QStringLiteral("there is no picture yet: capture one first");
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
        // Fetched before any other printer call, since failure() speaks only of the last one.
        failure_ = printers_.failure();
        if (failure_.isEmpty())
            failure_ = printer.isEmpty() ? QStringLiteral("no printer can be found")
                                         : QStringLiteral("the printer \"%1\" cannot be used").arg(printer);
        qWarning("vistrel: print: nothing was printed: %s", qPrintable(failure_));
        return;
    }
    // Pixels become twips here: 800 by 600 pixels at 15 twips each are laid out as 12000 by 9000.
    const printing::Placement where =
        printing::layout(picture.width() * twipsPerPixel, picture.height() * twipsPerPixel, *area,
                         normal ? printing::Mode::Normal : printing::Mode::Max, options.centre);
    // 9. One page.
    last_ = printers_.printPicture(printer, landscape, picture, where, QStringLiteral("Vistrel")) ? Last::Sent
                                                                                                  : Last::Failed;
    if (last_ == Last::Failed) {
        failure_ = printers_.failure();
        // The general text fills in only when the printer service gives no reason.
        if (failure_.isEmpty())
            failure_ = QStringLiteral("the page did not reach the queue of \"%1\"").arg(printer);
        qWarning("vistrel: print: nothing was printed: %s", qPrintable(failure_));
    }
}
