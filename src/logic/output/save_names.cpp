/*
 * Independent helpers turn typed text into a file name with the format's extension, explain why a
 * name is unusable, and scale and centre a preview.
 */
#include "output/save_names.h"

#include "output/save.h"

#include <cmath>

namespace output {

QString saveFileName(const QString& typed, ImageFormat format)
{
    const QString ext = QString::fromLatin1(formatInfo(format).extension);
    QString name = typed;
    // Only one ending goes, so "a.jpg.jpg" keeps its name as JPEG; chopping 4 relies on every
    // extension having four characters.
    if (name.right(4).toLower() == ext)
        name.chop(4);
    return name + ext;
}

QString nameProblem(const QString& fileName)
{
    if (fileName.contains(QLatin1Char('/')))
        return QStringLiteral("A file name cannot contain \"/\": ") + fileName;
    if (fileName.contains(QChar(0)))
        return QStringLiteral("A file name cannot contain a NUL character.");
    if (fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return QStringLiteral("\"%1\" is not a file name.").arg(fileName);
    return {};
}

QRectF fitPreview(QSizeF natural, const QRectF& frame)
{
    double w = natural.width(), h = natural.height();
    // Infinite sides would never shrink below the limits.
    if (std::isfinite(w) && std::isfinite(h))
        while (w >= 2300 || h >= 2000) {
            // One step takes 2400 x 1000 to about 2285.7 x 952.4.
            w /= 1.05;
            h /= 1.05;
        }
    const double left = frame.left() + frame.width() / 2 - w / 2;
    const double top = std::round(frame.top() + frame.height() / 2 - h / 2);
    return {left, top, w, h};
}

} // namespace output
