#pragma once

#include "platform/services.h"

namespace platform {

// Printers through Qt PrintSupport, which speaks to CUPS (CUPS_SERVER is
// honoured). Lengths turn from points into twips (x 20).
class QtPrinters final : public Printers {
public:
    QStringList deviceNames() override;
    QString defaultPrinter() override;
    std::optional<printing::Area> printableArea(const QString& printer, bool landscape) override;
    bool printPicture(const QString& printer, bool landscape, const QImage& picture, const printing::Placement& where,
                      const QString& jobName) override;
};

} // namespace platform
