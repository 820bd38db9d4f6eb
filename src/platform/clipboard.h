#pragma once

#include "platform/services.h"

#include <QMimeData>
#include <QPointer>

namespace platform {

// A picture on the clipboard, offered as PNG and BMP. Each encoding is made
// on the first paste that asks for it and kept for the next ones.
class ImageMimeData final : public QMimeData {
    Q_OBJECT
public:
    explicit ImageMimeData(QImage image) : image_(std::move(image)) {}
    [[nodiscard]] const QImage& image() const { return image_; }
    [[nodiscard]] QStringList formats() const override;
    [[nodiscard]] bool hasFormat(const QString& mime) const override;

protected:
    [[nodiscard]] QVariant retrieveData(const QString& mime, QMetaType type) const override;

private:
    QImage image_;
    mutable QByteArray png_;
    mutable QByteArray bmp_;
};

// The clipboard through Qt (on X11: the CLIPBOARD selection; Qt hands it to a
// clipboard manager when the program ends).
class QtClipboard final : public Clipboard {
public:
    void setImage(const QImage& image) override;
    QImage image() override;
    void clear() override;

private:
    QPointer<ImageMimeData> current_;
};

} // namespace platform
