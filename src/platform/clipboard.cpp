/*
 * Puts pictures on the desktop clipboard and reads them back. A picture is held as a QImage and
 * encoded only when a paste asks for PNG or BMP, with the bytes cached in the mime object. Reading
 * returns that same QImage while our mime object is still the clipboard's content, and otherwise
 * asks Qt for the image there.
 */
#include "platform/clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>

namespace platform {
namespace {

const QString kPng = QStringLiteral("image/png");
const QString kBmp = QStringLiteral("image/bmp");

QByteArray encode(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    // A failed write returns an empty array, dropping partial output; retrieveData() then encodes
    // again on the next request, since empty means not cached yet.
    if (!writer.write(image))
        return {};
    return bytes;
}

} // namespace

QStringList ImageMimeData::formats() const
{
    return {kPng, kBmp};
}

bool ImageMimeData::hasFormat(const QString& mime) const
{
    return mime == kPng || mime == kBmp || mime == QLatin1String("application/x-qt-image");
}

QVariant ImageMimeData::retrieveData(const QString& mime, QMetaType type) const
{
    if (mime == QLatin1String("application/x-qt-image") || type.id() == QMetaType::QImage)
        return image_;
    if (mime == kPng) {
        // Fast zlib level: a paste is part of the user's wait.
        if (png_.isEmpty())
            png_ = encode(image_, "png", 80);
        return png_;
    }
    if (mime == kBmp) {
        if (bmp_.isEmpty())
            bmp_ = encode(image_, "bmp", -1);
        return bmp_;
    }
    return {};
}

void QtClipboard::setImage(const QImage& image)
{
    auto* data = new ImageMimeData(image);
    // A guarded pointer: it turns null when the clipboard deletes the object, which image() tests
    // first.
    current_ = data;
    QGuiApplication::clipboard()->setMimeData(data); // the clipboard owns it
}

QImage QtClipboard::image()
{
    QClipboard* cb = QGuiApplication::clipboard();
    // Our own picture comes back as it went in, without a round trip.
    if (current_ && cb->ownsClipboard() && cb->mimeData() == current_.data())
        return current_->image();
    return cb->image();
}

void QtClipboard::clear()
{
    QGuiApplication::clipboard()->clear();
}

void printScreenToClipboard(Services& services, bool activeWindow)
{
    const QImage shot = activeWindow ? services.screen->activeWindow() : services.screen->wholeScreen();
    // A failed capture leaves the clipboard's present content alone.
    if (!shot.isNull())
        services.clipboard->setImage(shot);
}

} // namespace platform
