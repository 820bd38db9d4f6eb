#pragma once

#include "services.h"

#include <QMimeData>
#include <QPointer>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace platform {

// A picture as the clipboard offers it: PNG and BMP. The PNG starts on a
// worker thread the moment the picture is set (or, when made with `later`,
// at start(), once the clipboard is taken: the encoder's threads would
// otherwise take the processors the taking needs), so the first paste finds
// it ready or nearly so, and stops when the payload goes (the next picture
// replaced it); the BMP is made at its first request. Every paste after the
// first is served from memory. Safe to read from any thread.
class ImagePayload {
public:
    enum class Start { Now, Later };
    explicit ImagePayload(QImage image, Start when = Start::Now);
    // Starts the PNG, once.
    void start() const;
    ~ImagePayload();
    ImagePayload(const ImagePayload&) = delete;
    ImagePayload& operator=(const ImagePayload&) = delete;

    [[nodiscard]] const QImage& image() const { return image_; }
    // The MIME types offered, most wanted first.
    [[nodiscard]] static QStringList mimeTypes();
    // The picture in one of mimeTypes(); empty for any other type. Waits for
    // the PNG if it is still being made.
    [[nodiscard]] QByteArray bytes(const QString& mime) const;

private:
    QImage image_;
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    mutable std::once_flag started_;
    mutable std::shared_future<QByteArray> png_;
    mutable std::mutex bmpLock_;
    mutable QByteArray bmp_;
};

// The payload as Qt's clipboard takes it.
class ImageMimeData final : public QMimeData {
    Q_OBJECT
public:
    explicit ImageMimeData(QImage image) : payload_(std::move(image), ImagePayload::Start::Later) {}
    [[nodiscard]] const QImage& image() const { return payload_.image(); }
    void start() const { payload_.start(); }
    [[nodiscard]] QStringList formats() const override;
    [[nodiscard]] bool hasFormat(const QString& mime) const override;

protected:
    [[nodiscard]] QVariant retrieveData(const QString& mime, QMetaType type) const override;

private:
    ImagePayload payload_;
};

// The clipboard through Qt (on X11: the CLIPBOARD selection; Qt hands it to a
// clipboard manager when the program ends). Setting the picture the
// clipboard already holds is no change of owner.
class QtClipboard final : public Clipboard {
public:
    // `beforeTaking` runs before each new picture takes the clipboard (the
    // X11 layer brings Qt's idea of the server time up to date there).
    explicit QtClipboard(std::function<void()> beforeTaking = {}) : beforeTaking_(std::move(beforeTaking)) {}
    void setImage(const QImage& image) override;

private:
    QPointer<ImageMimeData> current_;
    std::function<void()> beforeTaking_;
};

} // namespace platform
