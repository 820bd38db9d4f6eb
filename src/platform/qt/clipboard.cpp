#include "clipboard.h"

#include "output/png.h"
#include "output/save.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>

namespace platform {
namespace {

const QString kPng = QStringLiteral("image/png");
const QString kBmp = QStringLiteral("image/bmp");

// Qt's PNG writer, where our own encoder cannot be had.
QByteArray qtPng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(80);
    if (!writer.write(image))
        return {};
    return bytes;
}

} // namespace

ImagePayload::ImagePayload(QImage image, Start when) : image_(std::move(image))
{
    if (when == Start::Now)
        start();
}

void ImagePayload::start() const
{
    // Our fast PNG, on all cores (Qt's writer only where that cannot be
    // had): a paste is part of the user's wait. The BMP, which few programs
    // ask for and which is as large as the picture, is made when it is
    // first asked for (a copy of the pixels, quickly done).
    std::call_once(started_, [this] {
        png_ = std::async(std::launch::async, [img = image_, cancel = cancel_] {
                   if (auto fast = output::encodeFastPng(img, cancel.get()))
                       return *fast;
                   return cancel->load() ? QByteArray() : qtPng(img);
               }).share();
    });
}

ImagePayload::~ImagePayload()
{
    // The next picture replaced this one: its encoding stops where it is.
    cancel_->store(true);
    if (png_.valid())
        png_.wait();
}

QStringList ImagePayload::mimeTypes()
{
    return {kPng, kBmp};
}

QByteArray ImagePayload::bytes(const QString& mime) const
{
    if (mime == kPng) {
        start();
        return png_.get();
    }
    if (mime == kBmp) {
        const std::lock_guard lock(bmpLock_);
        if (bmp_.isNull())
            bmp_ = output::encodeBmp(image_).value_or(QByteArray()); // the 24-bit BMP a save writes
        return bmp_;
    }
    return {};
}

QStringList ImageMimeData::formats() const
{
    return ImagePayload::mimeTypes();
}

bool ImageMimeData::hasFormat(const QString& mime) const
{
    return ImagePayload::mimeTypes().contains(mime) || mime == QLatin1String("application/x-qt-image");
}

QVariant ImageMimeData::retrieveData(const QString& mime, QMetaType type) const
{
    if (mime == QLatin1String("application/x-qt-image") || type.id() == QMetaType::QImage)
        return payload_.image();
    const QByteArray b = payload_.bytes(mime);
    return b.isNull() ? QVariant() : QVariant(b);
}

void QtClipboard::setImage(const QImage& image)
{
    // Putting back the picture the clipboard already offers keeps the ready
    // encodings.
    QClipboard* cb = QGuiApplication::clipboard();
    if (current_ && cb->ownsClipboard() && cb->mimeData() == current_.data() &&
        current_->image().cacheKey() == image.cacheKey())
        return;
    if (beforeTaking_)
        beforeTaking_();
    auto* data = new ImageMimeData(image);
    current_ = data;
    QGuiApplication::clipboard()->setMimeData(data); // the clipboard owns it
    if (current_)
        current_->start();
}

} // namespace platform
