#include "platform/cups_printers.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

namespace platform {
namespace {

constexpr double kTwipsPerPoint = 20.0;

// A printer set up for one printer and orientation; null when the printer
// is not installed.
std::unique_ptr<QPrinter> makePrinter(const QString& name, bool landscape)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (name.isEmpty() || info.isNull())
        return nullptr;
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer->setFullPage(false); // painter origin at the printable area
    return printer;
}

} // namespace

QStringList QtPrinters::deviceNames()
{
    return QPrinterInfo::availablePrinterNames();
}

QString QtPrinters::defaultPrinter()
{
    return QPrinterInfo::defaultPrinterName();
}

std::optional<printing::Area> QtPrinters::printableArea(const QString& name, bool landscape)
{
    const auto printer = makePrinter(name, landscape);
    if (!printer)
        return std::nullopt;
    const QRectF r = printer->pageLayout().paintRect(QPageLayout::Point);
    if (r.isEmpty())
        return std::nullopt;
    return printing::Area{r.width() * kTwipsPerPoint, r.height() * kTwipsPerPoint, 0, 0};
}

bool QtPrinters::printPicture(const QString& name, bool landscape, const QImage& picture,
                              const printing::Placement& where, const QString& jobName)
{
    const auto printer = makePrinter(name, landscape);
    if (!printer || picture.isNull())
        return false;
    printer->setDocName(jobName);
    QPainter painter;
    if (!painter.begin(printer.get()))
        return false;
    // Twips to the printer's device units.
    const double k = printer->resolution() / 1440.0;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(where.x * k, where.y * k, where.w * k, where.h * k), picture);
    return painter.end(); // ends the document: the page goes to the printer
}

} // namespace platform
